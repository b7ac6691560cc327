#include "platform/posix/link_rule.h"

#include <unistd.h>

namespace veskar::posix {

bool IsTrustedLink(int dirFd, const struct stat& link) {
  const uid_t me = geteuid();
  struct stat dir {};
  if (fstat(dirFd, &dir) != 0) return false;
  const auto ours = [me](uid_t owner) { return owner == 0 || owner == me; };
  const bool othersMayWrite = (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return ours(link.st_uid) && ours(dir.st_uid) && (!othersMayWrite || (dir.st_mode & S_ISVTX));
}

}  // namespace veskar::posix
