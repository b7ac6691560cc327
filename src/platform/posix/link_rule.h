// The link rule: which symbolic links the POSIX host follows (stated on Host::OpenDirectory).
#pragma once

#include <sys/stat.h>

namespace veskar::posix {

// Whether the link `link`, an entry of the directory `dirFd`, is one that no other user can
// have put there: it belongs to root or to us, and so does its directory, which nobody else may
// write to unless the sticky bit keeps them from replacing what is not theirs.
bool IsTrustedLink(int dirFd, const struct stat& link);

}  // namespace veskar::posix
