// Turns between the runs of one user on one directory (the contract is stated on Directory in
// host.h): byte-range locks of open file descriptions on a lock file that only that user can
// reach, one byte per directory.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/posix/descriptor.h"

namespace veskar::posix {

class RunTurns {
 public:
  // The turns on the directory whose status is `dir`. The lock file is opened at the first turn.
  explicit RunTurns(const struct stat& dir);

  // Waits at most 5 seconds for a turn that the surveys of other runs may share, or for the one
  // turn of the append; without it the run goes on all the same.
  void TakeShared();
  void TakeExclusive();
  // Ends a shared turn, or the exclusive one (which also ends with the object).
  void EndShared();
  void EndExclusive();

 private:
  // Sets the lock `type` on the directory's byte, waiting at most 5 seconds.
  void Take(short type);

  off_t byte_;
  bool opened_ = false;
  Descriptor lock_;
};

}  // namespace veskar::posix
