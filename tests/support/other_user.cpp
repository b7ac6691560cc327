/*
 * Prepares runs under another user id: it finds a scratch directory that every user can reach and
 * gives the run a state directory its user owns.
 */
#include "support/other_user.h"

#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace veskar::test {
namespace {

// Whether every user may search the absolute path `dir` and every directory above it.
bool SearchableByAll(const std::string& dir) {
  if (dir.empty() || dir[0] != '/') return false;
  // Goes from the whole path up to the root: "/var/tmp" is tested as "/var/tmp", "/var" and "/",
  // where end is 0.
  for (std::size_t end = dir.size();; end = dir.rfind('/', end - 1)) {
    struct stat st {};
    if (stat(end == 0 ? "/" : dir.substr(0, end).c_str(), &st) != 0 ||
        (st.st_mode & S_IXOTH) == 0) {
      return false;
    }
    if (end == 0) return true;
  }
}

std::string ReachableBase() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  return SearchableByAll(base) ? base : "/tmp";
}

}  // namespace

ReachableDir::ReachableDir() : dir_(ReachableBase()) {
  if (chmod(dir_.path().c_str(), 0711) != 0) throw std::runtime_error("chmod " + dir_.path());
}

RunOptions RunAs(uid_t user, const ReachableDir& scratch) {
  const std::string state = scratch / "state";
  // A later call with the same scratch finds the directory there, which is no error; lchown then
  // hands it to that call's user.
  if (mkdir(state.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("mkdir " + state);
  RunOptions options;
  if (user != geteuid()) {
    if (lchown(state.c_str(), user, user) != 0) throw std::runtime_error("lchown " + state);
    options.user = user;
  }
  options.env = {"XDG_STATE_HOME=" + state};
  return options;
}

}  // namespace veskar::test
