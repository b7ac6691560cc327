// The subdirectories of a held directory, for a walk over a collection: found in the listing the
// survey makes anyway, and opened from the held directory's descriptor one name at a time,
// never through a symbolic link.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <string_view>

#include "platform/host.h"

namespace veskar::posix {

// Hands the entry of the listing of `dirFd` to the visitor when it is a subdirectory the visitor
// wants (FileVisitor::WantsDirectory), its identity taken without following a link. True when
// the entry is known to be a directory, and so is no ordinary file to look at.
bool VisitSubdirectory(int dirFd, const struct dirent& entry, FileVisitor& visitor);

// Opens the subdirectory `name` of `dirFd` for reading when it is still the directory
// `identity`, whose status `st` then gets. -1 with errno 0 when it is gone or something else now
// (a link, a file, another directory); -1 with errno set on any other failure.
int OpenSubdirectoryAt(int dirFd, std::string_view name, const FileIdentity& identity,
                       struct stat& st);

// Opens the directory `dirFd` is an entry of, when that is the directory `identity`; else -1.
int OpenParentAt(int dirFd, const FileIdentity& identity, struct stat& st);

// How many directories a walk may hold open besides the two it always holds, so that the
// descriptor limit leaves room for the rest of the run: each may hold two descriptors (its own
// and its turns'), so a quarter of what the limit leaves above a few, and no more than 32.
std::size_t HeldDirectoryLimit();

}  // namespace veskar::posix
