// What the process was started as: the program's own path. (Its arguments are CommandArguments
// in host.h.)
#pragma once

#include <string>

namespace veskar::posix {

// The full path of the running program file: from /proc where the system has it, else found
// from `invokedAs` (argv[0]) as a shell would; empty when neither tells.
std::string ProgramPath(const std::string& invokedAs);

}  // namespace veskar::posix
