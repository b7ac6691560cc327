// Turns between runs on the same directory: flock on the held directory (the contract is
// stated on Directory in host.h).
#pragma once

namespace veskar::posix {

// Takes the lock `operation` (LOCK_SH or LOCK_EX) on `fd`, waiting for it at most a few seconds:
// a lock held longer is not one of ours, which holds it for a moment, but someone's who would
// keep the run waiting. Without it the run goes on all the same.
void LockBriefly(int fd, int operation);

}  // namespace veskar::posix
