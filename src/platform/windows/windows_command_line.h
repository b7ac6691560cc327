// Plain text work, built on every host so the tests run everywhere: the Windows command line as
// a user of veskar means it.
#pragma once

#include <string>
#include <vector>

namespace veskar {

// CommandLineToArgvW takes the backslash that ends a quoted directory ("C:\My Files\" -) and
// the closing quote for a quote inside the argument, and quotes on to the end: the directory
// argument comes out as `C:\My Files" -`, the separator swallowed. A '"' can never be part of
// a Windows name, so a directory argument (the first) holding one is taken as the directory
// up to it with its backslash, followed by the rest of the command line, split again at blanks
// and tabs. Other arguments stay as they are.
std::vector<std::string> SplitQuotedDirectory(std::vector<std::string> args);

}  // namespace veskar
