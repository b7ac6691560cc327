#include "platform/posix/ordinary_file.h"

#include <fcntl.h>

namespace veskar::posix {

bool IsOrdinaryEntry(int dirFd, const struct dirent& entry, struct stat& st) {
  if (entry.d_name[0] == '.') return false;
  int flags = 0;
  switch (entry.d_type) {
    case DT_REG:
      flags = AT_SYMLINK_NOFOLLOW;
      break;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return false;
  }
  if (fstatat(dirFd, entry.d_name, &st, flags) != 0) return false;
  return S_ISREG(st.st_mode);
}

}  // namespace veskar::posix
