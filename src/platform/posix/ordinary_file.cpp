/*
 * Decides whether a directory entry counts as a regular file, by name and listed type first, so
 * that a stat is spent only on what may still match.
 */
#include "platform/posix/ordinary_file.h"

#include <fcntl.h>

#include "platform/posix/link_rule.h"

namespace veskar::posix {

bool IsOrdinaryEntry(int dirFd, const struct dirent& entry, struct stat& st) {
  if (entry.d_name[0] == '.') return false;
  int flags = 0;
  switch (entry.d_type) {
    case DT_REG:
      // If a link has replaced the file since the listing, this stat sees the link itself and the
      // entry is refused.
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

bool IsOrdinaryAreaEntry(int dirFd, const struct stat& dir, const struct dirent& entry,
                         struct stat& st, bool& viaLink) {
  if (entry.d_name[0] == '.') return false;
  switch (entry.d_type) {
    case DT_REG:
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return false;
  }
  // The entry itself first; its type may have changed since the listing.
  if (fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return IsOrdinaryAreaEntry(dirFd, dir, entry.d_name, st, viaLink);
}

bool IsOrdinaryAreaEntry(int dirFd, const struct stat& dir, const char* name, struct stat& st,
                         bool& viaLink) {
  viaLink = false;
  if (S_ISREG(st.st_mode)) return true;
  // The rule needs the link's own status, which the stat below overwrites with the target's.
  if (!S_ISLNK(st.st_mode) || !IsTrustedLink(dir, st)) return false;
  // Stays true even when a dangling link makes the result false, so read it only after success.
  viaLink = true;
  return fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace veskar::posix
