// What Linux tells of the running process through /proc. linux_proc.cpp asks it; on a system
// without it, portable_proc.cpp tells nothing, and the callers do without: the program's path is
// found from the name it was started under, the append opens its file by name (and checks it
// again once open), and a file's resolved path is not known.
#pragma once

#include <string>

namespace veskar::posix {

// The full path of the running program file (/proc/self/exe).
bool ProgramPathFromProc(std::string& path);

// The full path of the file behind our descriptor `fd`, every link resolved, or empty
// (/proc/self/fd).
std::string DescriptorPathFromProc(int fd);

// Opens with `flags` the file that `fd` (an O_PATH descriptor) names, as a new open file
// description; -1 with errno set, ENOENT where the system cannot.
int ReopenThroughProc(int fd, int flags);

}  // namespace veskar::posix
