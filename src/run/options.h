// The options given before DIRECTORY, and what the whole command line asks for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// What the options change about a run.
struct RunModes {
  bool recursive = false;  // --recursive, -r: DIRECTORY is a collection of areas
  bool once = false;       // --once: an area whose description ends with the text gets nothing
  bool dryRun = false;     // --dry-run: nothing is written, the texts go to standard output
  bool operator==(const RunModes&) const = default;
};

enum class CommandKind { kRun, kHelp, kVersion, kRefused };

struct Command {
  CommandKind kind = CommandKind::kRun;
  RunModes modes;
  // No option and no "--": the classic command, read as it always was.
  bool classic = true;
  // DIRECTORY, SEPARATOR and whatever follows them.
  std::vector<std::string> operands;
  // For kRefused: the line standard error gets.
  std::string refusal;
};

// Reads the command line after the program name. A help spelling of the host or "--version" as
// the only argument asks for the usage or the version. Otherwise every argument before DIRECTORY
// that begins with '-' (but is not "-" alone) is an option, up to "--", which ends them: so a
// directory whose name begins with '-' is given after "--", or as "./-name". An unknown option, an
// option after DIRECTORY (where it would be taken as the separator) or options without a
// DIRECTORY are refused, with a line naming what was wrong.
Command ReadCommand(const std::vector<std::string>& args,
                    const std::vector<std::string_view>& helpOptions);

}  // namespace veskar
