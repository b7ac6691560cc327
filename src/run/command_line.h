// The command line and the three settings the whole run works with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

struct RunSettings {
  std::string targetDir;      // always ends in the host's separator
  std::string dateSeparator;  // zero or one character (up to four bytes of UTF-8)
  std::string programDir;     // ends in a separator, or empty for the current directory
};

// The directory argument with a separator appended unless it already ends in one.
std::string TargetDirFrom(std::string_view argument);

// The first character of the argument, or nothing: a whole UTF-8 character, or the first byte
// alone when that begins no valid one.
std::string DateSeparatorFrom(std::string_view argument);

// The program path through its last separator; empty when the path has none.
std::string ProgramDirFrom(std::string_view programPath);

// The settings from the arguments after the program name, or nothing when the directory
// argument is missing or empty. Arguments past the second are ignored.
std::optional<RunSettings> ReadCommandLine(const std::vector<std::string>& args,
                                           std::string_view programPath);

}  // namespace veskar
