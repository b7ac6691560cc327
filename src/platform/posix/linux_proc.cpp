// /proc on Linux: the program file and the file behind each of our descriptors.
#include <fcntl.h>

#include "platform/posix/proc.h"
#include "platform/posix/read_link.h"

namespace veskar::posix {
namespace {

// Where Linux names the file behind one of our descriptors.
std::string SelfDescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

bool ProgramPathFromProc(std::string& path) {
  return ReadLinkAt(AT_FDCWD, "/proc/self/exe", path);
}

std::string DescriptorPathFromProc(int fd) {
  std::string path;
  if (!ReadLinkAt(AT_FDCWD, SelfDescriptorPath(fd).c_str(), path) || path.empty() ||
      path[0] != '/') {
    return {};
  }
  return path;
}

int ReopenThroughProc(int fd, int flags) {
  return open(SelfDescriptorPath(fd).c_str(), flags);
}

}  // namespace veskar::posix
