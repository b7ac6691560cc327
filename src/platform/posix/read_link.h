// The target of a symbolic link, at any length, and a path with its links resolved.
#pragma once

#include <string>

namespace veskar::posix {

// The target of the symbolic link `path` in the directory `dirFd` (an empty path: the link
// that `dirFd` itself names, an O_PATH descriptor), at any length.
bool ReadLinkAt(int dirFd, const char* path, std::string& target);

// The absolute path of `path` with every link in it resolved, read one at a time from the first
// name on (no /proc needed); empty when some name cannot be resolved.
std::string ResolvedPathOf(const std::string& path);

}  // namespace veskar::posix
