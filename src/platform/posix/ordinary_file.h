// Which entries of a directory count as its ordinary files.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

namespace veskar::posix {

// An ordinary file is a regular file, or a link to one, whose name does not begin with '.'.
// Every link is followed: for the template, which lies beside the program. The entry's type from
// readdir saves a stat for what cannot match; `st` gets the file's status.
bool IsOrdinaryEntry(int dirFd, const struct dirent& entry, struct stat& st);

// An ordinary file of a searched area: a regular file, or a link to one that the link rule lets
// the search follow, whose name does not begin with '.'. Any other link is looked at itself and
// never through, so whatever it leads to costs nothing and tells nothing. `dir` is the status of
// the directory `dirFd`; `st` gets the file's status, `viaLink` whether a link led to it.
bool IsOrdinaryAreaEntry(int dirFd, const struct stat& dir, const struct dirent& entry,
                         struct stat& st, bool& viaLink);

// The same for an entry already looked at: `st` is the status of the entry itself (not followed).
bool IsOrdinaryAreaEntry(int dirFd, const struct stat& dir, const char* name, struct stat& st,
                         bool& viaLink);

}  // namespace veskar::posix
