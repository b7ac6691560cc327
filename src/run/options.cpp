/*
 * Turns the argument list into a Command without touching the host. A lone question is settled
 * first through InfoRequestFrom; then the leading options are read, what remains becomes the
 * operands, and these are checked. A refusal returns a fresh Command, so modes and operands read
 * before it are lost.
 */
#include "run/options.h"

#include <algorithm>

#include "run/info_options.h"

namespace veskar {
namespace {

constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kSeeHelp = " (see veskar --help)\n";

bool IsOption(std::string_view arg) {
  // "-" alone is an operand, so it can serve as the separator; "--" passes as an option and is
  // caught by the caller's loop.
  return arg.size() > 1 && arg[0] == '-';
}

// Sets the mode `arg` names; false when it names none.
bool SetMode(std::string_view arg, RunModes& modes) {
  if (arg == "--recursive" || arg == "-r") {
    modes.recursive = true;
  } else if (arg == "--once") {
    modes.once = true;
  } else if (arg == "--dry-run") {
    modes.dryRun = true;
  } else {
    return false;
  }
  return true;
}

// The question an option asks instead of a run, if it is one.
CommandKind InfoKind(std::string_view arg, const std::vector<std::string_view>& helpOptions) {
  if (arg == "--version") return CommandKind::kVersion;
  if (std::find(helpOptions.begin(), helpOptions.end(), arg) != helpOptions.end()) {
    return CommandKind::kHelp;
  }
  return CommandKind::kRun;
}

Command Refused(std::string line) {
  Command command;
  command.kind = CommandKind::kRefused;
  command.refusal = "veskar: " + std::move(line) + std::string(kSeeHelp);
  return command;
}

}  // namespace

Command ReadCommand(const std::vector<std::string>& args,
                    const std::vector<std::string_view>& helpOptions) {
  Command command;
  switch (InfoRequestFrom(args, helpOptions)) {
    case InfoRequest::kHelp:
      command.kind = CommandKind::kHelp;
      return command;
    case InfoRequest::kVersion:
      command.kind = CommandKind::kVersion;
      return command;
    case InfoRequest::kNone:
      break;
  }

  std::size_t at = 0;
  CommandKind asked = CommandKind::kRun;
  for (; at < args.size() && IsOption(args[at]); ++at) {
    // "--" alone also ends the classic reading, so DIRECTORY is then required below.
    command.classic = false;
    if (args[at] == kEndOfOptions) {
      ++at;
      break;
    }
    if (SetMode(args[at], command.modes)) continue;
    const CommandKind info = InfoKind(args[at], helpOptions);
    // Refused at once, even after a question: "--help --bogus" shows no usage.
    if (info == CommandKind::kRun) return Refused("unknown option: " + args[at]);
    // The first question wins: "--version --help" asks for the version.
    if (asked == CommandKind::kRun) asked = info;
  }
  command.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(at), args.end());

  // After DIRECTORY an option would be the separator: refused, so that it does not run unasked.
  for (std::size_t i = 1; i < command.operands.size(); ++i) {
    const std::string& arg = command.operands[i];
    RunModes ignored;
    if (SetMode(arg, ignored) || InfoKind(arg, helpOptions) != CommandKind::kRun) {
      return Refused(arg + " after DIRECTORY: options go before it");
    }
  }
  // Comes before the check for DIRECTORY, since a question needs none: "--once --help" shows the
  // usage.
  if (asked != CommandKind::kRun) {
    command.kind = asked;
    return command;
  }
  if (!command.classic && (command.operands.empty() || command.operands[0].empty())) {
    return Refused("no DIRECTORY given");
  }
  return command;
}

}  // namespace veskar
