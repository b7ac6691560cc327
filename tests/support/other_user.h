// The cases that run the program as another user (RunOptions::user; only root can): users of
// no account, and a scratch directory such a user can reach.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/area.h"
#include "support/program.h"

namespace veskar::test {

// Ownership is only numbers, so neither user needs to exist.
inline constexpr uid_t kSysop = 54320;         // the owner of the areas
inline constexpr uid_t kStranger = 54321;      // an uploader
inline constexpr uid_t kUnprivileged = 65534;  // "nobody"

// A scratch directory that every user can search, for what a case runs as another user: below
// $TMPDIR where every directory on the way to it may be searched by all, else below /tmp
// ($TMPDIR may be private: pam_tmpdir gives each login one of mode 0700). Mode 0711, removed
// with all it holds when the object goes.
class ReachableDir {
 public:
  ReachableDir();
  const std::string& path() const { return dir_.path(); }
  std::string operator/(std::string_view name) const { return dir_ / name; }

 private:
  TempDir dir_;
};

// The options of a run as `user` (the test's own: as it is), whose lock file between runs goes in a
// state directory of its own in `scratch` ("state", made at the first call): the users here have
// no home of their own.
RunOptions RunAs(uid_t user, const ReachableDir& scratch);

}  // namespace veskar::test
