// The link rule: which symbolic links the POSIX host follows (stated on Host::OpenDirectory),
// and its kin for names: which entries no other user can change.
#pragma once

#include <sys/stat.h>

namespace veskar::posix {

// Whether the link `link`, an entry of the directory `dirFd` (whose status is `dir`), is one
// that no other user can have put there: it belongs to root or to us, and so does its
// directory, which nobody else may write to unless the sticky bit keeps them from replacing what
// is not theirs.
bool IsTrustedLink(const struct stat& dir, const struct stat& link);
bool IsTrustedLink(int dirFd, const struct stat& link);

// Whether no other user can make the name of `entry`, in the directory whose status is `dir`,
// lead to another file: the directory is root's or ours and nobody else may write to it, or it
// is sticky and the entry is root's or ours.
bool IsSteadyName(const struct stat& dir, const struct stat& entry);

}  // namespace veskar::posix
