// A POSIX system without openat2: every path is walked a name at a time.
#include <cerrno>

#include "platform/posix/link_free_open.h"

namespace veskar::posix {

int OpenLinkFreeDirectory(int, const char*) {
  errno = ENOSYS;
  return -1;
}

bool LinkFreeOpenMissing(int error) {
  return error == ENOSYS;
}

}  // namespace veskar::posix
