// What the POSIX host reads from a file's status: its modification time and the stamp of it,
// which file it is, and whether it is read-only.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include "platform/file_stamp.h"
#include "platform/host.h"

namespace veskar::posix {

// The file's modification time. `st_mtim` is the name Linux and POSIX.1-2008 give it; a
// system that names it otherwise (macOS: `st_mtimespec`) changes this one place.
inline const struct timespec& ModificationTime(const struct stat& st) {
  return st.st_mtim;
}

HostTime HostTimeOf(const struct timespec& time);

// The MS-DOS stamp of `mtime` in local time, clamped to the years 1980 to 2107.
FileStamp StampOf(const struct timespec& mtime);

FileIdentity IdentityOf(const struct stat& st);

// With no write permission bit at all a file is read-only, for root as for everyone else.
bool IsReadOnly(const struct stat& st);

}  // namespace veskar::posix
