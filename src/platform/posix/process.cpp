#include "platform/posix/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/host.h"
#include "platform/posix/proc.h"
#include "platform/posix/read_link.h"

namespace veskar {
namespace posix {
namespace {

// Whether `path` names a file that could be run.
bool IsProgramFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's path from the name it was started under, as a shell would find it: a name with
// a '/' is a path (from the current directory when relative), any other is looked for in PATH.
std::string ProgramPathFromName(const std::string& invokedAs) {
  if (invokedAs.empty()) return {};
  if (invokedAs.find('/') != std::string::npos) {
    return IsProgramFile(invokedAs) ? ResolvedPathOf(invokedAs) : std::string();
  }
  const char* searched = std::getenv("PATH");
  const std::string dirs = searched != nullptr ? searched : "/usr/local/bin:/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
    std::string candidate = dirs.substr(at, colon - at);
    candidate = candidate.empty() ? invokedAs : candidate + "/" + invokedAs;
    if (IsProgramFile(candidate)) return ResolvedPathOf(candidate);
    at = colon + 1;
  }
  return {};
}

}  // namespace

std::string ProgramPath(const std::string& invokedAs) {
  std::string path;
  if (ProgramPathFromProc(path)) return path;
  return ProgramPathFromName(invokedAs);
}

}  // namespace posix

std::vector<std::string> CommandArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace veskar
