// Linux: openat2 with RESOLVE_NO_SYMLINKS, called by its number, as glibc before 2.36 has no
// wrapper for it.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/link_free_open.h"

namespace veskar::posix {

int OpenLinkFreeDirectory(int dirFd, const char* path) {
#ifdef SYS_openat2
  struct open_how how {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, dirFd, path, &how, sizeof how));
#else
  (void)dirFd;
  (void)path;
  errno = ENOSYS;
  return -1;
#endif
}

bool LinkFreeOpenMissing(int error) {
  return error == ENOSYS || error == EPERM || error == EINVAL || error == E2BIG;
}

}  // namespace veskar::posix
