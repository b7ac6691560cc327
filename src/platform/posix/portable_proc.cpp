// A POSIX system without Linux's /proc: nothing to ask.
#include <cerrno>

#include "platform/posix/proc.h"

namespace veskar::posix {

bool ProgramPathFromProc(std::string&) {
  return false;
}

std::string DescriptorPathFromProc(int) {
  return {};
}

int ReopenThroughProc(int, int) {
  errno = ENOENT;
  return -1;
}

}  // namespace veskar::posix
