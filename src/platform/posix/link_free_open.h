// Many names of a path in one call where the system can make sure that no symbolic link is on
// the way: Linux's openat2 (linux_link_free_open.cpp). portable_link_free_open.cpp, for other
// systems, cannot, and the path is walked a name at a time.
#pragma once

#include <cstddef>

namespace veskar::posix {

// The longest path one call takes (PATH_MAX less its terminating zero).
inline constexpr std::size_t kLinkFreePathMax = 4095;

// Opens the directory `path` below the directory `dirFd` as a descriptor that names it (O_PATH),
// following no symbolic link on the way, the last name included. -1 with errno set: ELOOP where
// a link is on the way; ENOSYS, EPERM, EINVAL or E2BIG where the system cannot make the call
// (no openat2 before Linux 5.6, or a filter that refuses it); any other as openat gives it.
int OpenLinkFreeDirectory(int dirFd, const char* path);

// Whether `error`, from OpenLinkFreeDirectory, says the call cannot be made here at all.
bool LinkFreeOpenMissing(int error);

}  // namespace veskar::posix
