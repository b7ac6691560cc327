// The target of a symbolic link, at any length.
#pragma once

#include <string>

namespace veskar::posix {

// The target of the symbolic link `path` in the directory `dirFd` (an empty path: the link
// that `dirFd` itself names, an O_PATH descriptor), at any length.
bool ReadLinkAt(int dirFd, const char* path, std::string& target);

}  // namespace veskar::posix
