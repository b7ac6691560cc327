// Which entries of a directory the search yields: its ordinary files.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

namespace veskar::posix {

// An ordinary file is a regular file, or a link to one, whose name does not begin with '.'.
// The entry's type from readdir saves a stat for what cannot match; `st` gets the file's status.
bool IsOrdinaryEntry(int dirFd, const struct dirent& entry, struct stat& st);

}  // namespace veskar::posix
