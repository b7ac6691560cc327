// The command line: the options given before DIRECTORY, and the three settings the whole run
// works with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace veskar {

struct RunSettings {
  std::string targetDir;      // always ends in the host's separator
  std::string dateSeparator;  // zero or one character (up to four bytes of UTF-8)
  std::string programDir;     // ends in a separator, or empty for the current directory
};

// What the options change about a run.
struct RunModes {
  bool recursive = false;  // --recursive, -r: DIRECTORY is a collection of areas
  bool once = false;       // --once: an area whose description ends with the text gets nothing
  bool dryRun = false;     // --dry-run: nothing is written, the texts go to standard output
  // --replace: a text this template could have made at the description's end gives way to this
  // run's; --remove: such a text is cut off and nothing is added. At most one of once, replace
  // and remove.
  bool replace = false;
  bool remove = false;
  // --newline: the text starts on a line of its own, and before a final ^Z.
  bool newline = false;
  // --verbose, -v: a line on standard output for each area that gets its text, and the counts.
  bool verbose = false;
  // --template FILE: the template to read instead of VESKAR.CTL beside the program.
  std::string templateFile;
  // --exclude PATTERN and --exclude-from FILE, in the order given: directories a collection
  // run does not enter.
  std::vector<std::string> excludes;
  std::vector<std::string> excludeFiles;
  bool operator==(const RunModes&) const = default;
};

enum class CommandKind {
  kRun,
  kCheck,  // --check: the template read and judged, nothing else
  kHelp,
  kVersion,
  kRefused,      // a line on standard error says why; exit code 1
  kNoDirectory,  // the classic command without its directory: exit code 1, nothing printed
};

struct Command {
  CommandKind kind = CommandKind::kRun;
  RunModes modes;
  // No option and no "--": the classic command, read as it always was.
  bool classic = true;
  // For kRun: DIRECTORY and SEPARATOR as the run takes them; programDir for every kind.
  RunSettings settings;
  // For kRefused: the line standard error gets.
  std::string refusal;
};

// Reads the command line after the program name, for a program at `programPath` on a host of
// `conventions`. A help spelling of the host or "--version" as the only argument asks for the
// usage or the version. Otherwise every argument before DIRECTORY that begins with '-' (but is
// not "-" alone) is an option, up to "--", which ends them: so a directory whose name begins with
// '-' is given after "--", or as "./-name". An unknown option, an option after DIRECTORY (where
// it would be taken as the separator) or options without a DIRECTORY are refused, with a line
// naming what was wrong. Of the operands, DIRECTORY and SEPARATOR are read; any after them are
// ignored.
Command ReadCommand(const std::vector<std::string>& args, const Conventions& conventions,
                    std::string_view programPath);

// The directory argument with a separator appended unless it already ends in one.
std::string TargetDirFrom(std::string_view argument, const Conventions& conventions);

// The first character of the argument, or nothing: a whole UTF-8 character, or the first byte
// alone when that begins no valid one.
std::string DateSeparatorFrom(std::string_view argument);

// The program path through its last separator; empty when the path has none.
std::string ProgramDirFrom(std::string_view programPath, const Conventions& conventions);

}  // namespace veskar
