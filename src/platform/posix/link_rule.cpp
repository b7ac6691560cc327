/*
 * Decides from owners and mode bits alone whether another user could have planted a link or
 * redirected a name.
 */
#include "platform/posix/link_rule.h"

#include <unistd.h>

namespace veskar::posix {
namespace {

bool Ours(uid_t owner) {
  return owner == 0 || owner == geteuid();
}

bool OthersMayWrite(const struct stat& dir) {
  return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

bool IsTrustedLink(const struct stat& dir, const struct stat& link) {
  return Ours(link.st_uid) && Ours(dir.st_uid) && (!OthersMayWrite(dir) || (dir.st_mode & S_ISVTX));
}

// A failed fstat leaves the link untrusted.
bool IsTrustedLink(int dirFd, const struct stat& link) {
  struct stat dir {};
  return fstat(dirFd, &dir) == 0 && IsTrustedLink(dir, link);
}

// In a root-owned directory of mode 0755 the entry's owner is not looked at; with 1777 it decides.
bool IsSteadyName(const struct stat& dir, const struct stat& entry) {
  return Ours(dir.st_uid) &&
         (!OthersMayWrite(dir) || ((dir.st_mode & S_ISVTX) && Ours(entry.st_uid)));
}

}  // namespace veskar::posix
