// Keeping other programs out of the description while it is appended to. linux_lease.cpp takes a
// Linux write lease; portable_lease.cpp, for other systems, keeps nobody out.
#pragma once

namespace veskar::posix {

enum class Exclusion {
  kLeased,  // nobody else has the file open, and whoever opens it now waits for EndWriteLease
  kNone,    // others are not kept out: no lease on this file system, or only readers have it open
  kBusy,    // another program has the file open for writing
};

// Takes a write lease on `fd`, the file opened for writing with `flags`. Where another program
// has the file open and none of them for writing, does without, and `fd` may then be the same
// file opened anew. kBusy: `fd` is closed.
Exclusion TakeWriteLease(int& fd, int flags);

// Lets other openers in again.
void EndWriteLease(int fd);

}  // namespace veskar::posix
