/*
 * Turns the argument strings into one Command: the kind of run asked for, its modes and its
 * settings. ReadCommand first lets InfoRequestFrom decide, then takes options from the front up to
 * the first operand, then searches the later operands for misplaced options, and only after that
 * weighs the options against each other. The helpers each recognise one sort of option, and Refuse
 * makes the Command a refusal that is returned at once, so the first fault met is the one
 * reported.
 */
#include "run/command_line.h"

#include <algorithm>

#include "run/info_options.h"
#include "update/utf8_text.h"

namespace veskar {

std::string TargetDirFrom(std::string_view argument, const Conventions& conventions) {
  std::string dir(argument);
  // The empty test has to come first, since back() on an empty string is undefined. An empty
  // argument would become the separator alone; ReadCommand turns an empty DIRECTORY away before it
  // gets here.
  if (dir.empty() || !conventions.IsPathSeparator(dir.back())) dir += conventions.pathSeparator;
  return dir;
}

std::string DateSeparatorFrom(std::string_view argument) {
  const std::size_t length = Utf8CharacterLength(argument);
  // A length of 0 still takes one byte, and substr stops at the end, so an empty argument gives an
  // empty separator.
  return std::string(argument.substr(0, length == 0 ? 1 : length));
}

std::string ProgramDirFrom(std::string_view programPath, const Conventions& conventions) {
  // i stands one past the byte looked at, so the unsigned index counts down to 0 without wrapping
  // and substr(0, i) keeps the separator: "/usr/bin/veskar" gives "/usr/bin/".
  for (std::size_t i = programPath.size(); i > 0; --i) {
    if (conventions.IsPathSeparator(programPath[i - 1])) {
      return std::string(programPath.substr(0, i));
    }
  }
  return {};
}

namespace {

constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kSeeHelp = " (see veskar --help)\n";

bool IsOption(std::string_view arg) {
  // "--" passes this test too, so the option loop must look for it before it tries the names.
  return arg.size() > 1 && arg[0] == '-';
}

// The options that take a value, as "--name VALUE" or "--name=VALUE".
enum class ValueOption { kNone, kTemplate, kExclude, kExcludeFrom };

struct ValueOptionName {
  std::string_view name;
  ValueOption option;
};
constexpr ValueOptionName kValueOptions[] = {
    {"--template", ValueOption::kTemplate},
    {"--exclude", ValueOption::kExclude},
    {"--exclude-from", ValueOption::kExcludeFrom},
};

// The option `arg` names when it takes a value, and in `value` what follows its "=" (with
// `attached` set), if anything does.
ValueOption ValueOptionOf(std::string_view arg, std::string_view& value, bool& attached) {
  for (const ValueOptionName& known : kValueOptions) {
    if (arg == known.name) {
      attached = false;
      return known.option;
    }
    // The '=' test tells names with a common beginning apart: in "--exclude-from=x" the byte after
    // "--exclude" is '-', so the search goes on to "--exclude-from".
    if (arg.size() > known.name.size() && arg.substr(0, known.name.size()) == known.name &&
        arg[known.name.size()] == '=') {
      // Only a view into `arg`, and empty for "--exclude="; the caller refuses an empty value.
      value = arg.substr(known.name.size() + 1);
      attached = true;
      return known.option;
    }
  }
  return ValueOption::kNone;
}

// Sets the mode `arg` names; false when it names none.
bool SetMode(std::string_view arg, RunModes& modes) {
  if (arg == "--recursive" || arg == "-r") {
    modes.recursive = true;
  } else if (arg == "--once") {
    modes.once = true;
  } else if (arg == "--dry-run") {
    modes.dryRun = true;
  } else if (arg == "--replace") {
    modes.replace = true;
  } else if (arg == "--remove") {
    modes.remove = true;
  } else if (arg == "--newline") {
    modes.newline = true;
  } else if (arg == "--verbose" || arg == "-v") {
    modes.verbose = true;
  } else {
    return false;
  }
  return true;
}

void SetValue(ValueOption option, std::string_view value, RunModes& modes) {
  switch (option) {
    case ValueOption::kTemplate:
      modes.templateFile = value;
      break;
    case ValueOption::kExclude:
      modes.excludes.emplace_back(value);
      break;
    case ValueOption::kExcludeFrom:
      modes.excludeFiles.emplace_back(value);
      break;
    case ValueOption::kNone:
      break;
  }
}

bool IsKnownOption(std::string_view arg) {
  // SetMode writes into a throwaway, so asking about an argument changes no mode of the run.
  RunModes ignored;
  std::string_view value;
  bool attached = false;
  return arg == "--check" || SetMode(arg, ignored) ||
         ValueOptionOf(arg, value, attached) != ValueOption::kNone;
}

// The question an option asks instead of a run, if it is one.
CommandKind InfoKind(std::string_view arg, const std::vector<std::string_view>& helpOptions) {
  if (arg == "--version") return CommandKind::kVersion;
  if (std::find(helpOptions.begin(), helpOptions.end(), arg) != helpOptions.end()) {
    return CommandKind::kHelp;
  }
  // kRun here means that the argument asks no question, and callers test for it as such.
  return CommandKind::kRun;
}

void Refuse(Command& command, std::string line) {
  command.kind = CommandKind::kRefused;
  command.refusal = "veskar: " + std::move(line) + std::string(kSeeHelp);
}

}  // namespace

Command ReadCommand(const std::vector<std::string>& args, const Conventions& conventions,
                    std::string_view programPath) {
  Command command;
  command.settings.programDir = ProgramDirFrom(programPath, conventions);
  switch (InfoRequestFrom(args, conventions.helpOptions)) {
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
  bool check = false;
  for (; at < args.size() && IsOption(args[at]); ++at) {
    // Cleared before the argument is judged, so even "--" alone ends the classic reading, and a
    // missing DIRECTORY is then refused with a line instead of silently.
    command.classic = false;
    if (args[at] == kEndOfOptions) {
      ++at;
      break;
    }
    if (SetMode(args[at], command.modes)) continue;
    if (args[at] == "--check") {
      check = true;
      continue;
    }
    std::string_view value;
    bool attached = false;
    if (const ValueOption option = ValueOptionOf(args[at], value, attached);
        option != ValueOption::kNone) {
      const std::string& name = args[at];
      if (!attached) {
        if (at + 1 >= args.size()) {
          Refuse(command, name + " needs a value");
          return command;
        }
        // The next argument is taken whatever it looks like: "--template --once" names a file
        // "--once". Moving `at` here keeps the loop from reading the value as an option.
        value = args[++at];
      }
      if (value.empty()) {
        Refuse(command, name + ": an empty value");
        return command;
      }
      SetValue(option, value, command.modes);
      continue;
    }
    const CommandKind info = InfoKind(args[at], conventions.helpOptions);
    if (info == CommandKind::kRun) {
      Refuse(command, "unknown option: " + args[at]);
      return command;
    }
    // The first question asked wins, but the loop goes on, so "--version --bogus" is still
    // refused.
    if (asked == CommandKind::kRun) asked = info;
  }
  const std::vector<std::string> operands(args.begin() + static_cast<std::ptrdiff_t>(at),
                                          args.end());

  // After DIRECTORY an option would be the separator: refused, so that it does not run unasked.
  for (std::size_t i = 1; i < operands.size(); ++i) {
    // The search starts at the second operand, because after "--" a DIRECTORY may be spelled like
    // an option. An argument that is no known option passes: "-x" gives the separator "-".
    const std::string& arg = operands[i];
    if (IsKnownOption(arg) || InfoKind(arg, conventions.helpOptions) != CommandKind::kRun) {
      Refuse(command, arg + " after DIRECTORY: options go before it");
      return command;
    }
  }
  // Questions are answered before the modes are compared, so "--version --once --replace" gives
  // the version and no refusal.
  if (asked != CommandKind::kRun) {
    command.kind = asked;
    return command;
  }
  const RunModes& modes = command.modes;
  // Each bool counts as 0 or 1, so a sum of 2 or 3 means that modes which exclude each other were
  // given together.
  if (int(modes.once) + int(modes.replace) + int(modes.remove) > 1) {
    Refuse(command, "--once, --replace and --remove: one of them at the most");
    return command;
  }
  if ((!modes.excludes.empty() || !modes.excludeFiles.empty()) && !modes.recursive) {
    Refuse(command, "--exclude and --exclude-from need --recursive");
    return command;
  }
  if (check) {
    if (!operands.empty()) {
      Refuse(command, "--check takes no DIRECTORY");
      return command;
    }
    command.kind = CommandKind::kCheck;
    return command;
  }
  if (operands.empty() || operands[0].empty()) {
    if (command.classic) {
      command.kind = CommandKind::kNoDirectory;
    } else {
      Refuse(command, "no DIRECTORY given");
    }
    return command;
  }
  command.settings.targetDir = TargetDirFrom(operands[0], conventions);
  // Without a second operand the separator stays empty; kind is still kRun from its default.
  if (operands.size() > 1) command.settings.dateSeparator = DateSeparatorFrom(operands[1]);
  return command;
}

}  // namespace veskar
