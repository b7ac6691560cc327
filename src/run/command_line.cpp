#include "run/command_line.h"

#include "platform/host.h"

namespace veskar {

std::string TargetDirFrom(std::string_view argument) {
  std::string dir(argument);
  if (dir.empty() || !IsPathSeparator(dir.back())) dir += PathSeparator();
  return dir;
}

std::string DateSeparatorFrom(std::string_view argument) {
  return std::string(argument.substr(0, 1));
}

std::string ProgramDirFrom(std::string_view programPath) {
  for (std::size_t i = programPath.size(); i > 0; --i) {
    if (IsPathSeparator(programPath[i - 1])) return std::string(programPath.substr(0, i));
  }
  return {};
}

std::optional<RunSettings> ReadCommandLine(const std::vector<std::string>& args,
                                           std::string_view programPath) {
  if (args.empty() || args[0].empty()) return std::nullopt;
  RunSettings settings;
  settings.targetDir = TargetDirFrom(args[0]);
  if (args.size() > 1) settings.dateSeparator = DateSeparatorFrom(args[1]);
  settings.programDir = ProgramDirFrom(programPath);
  return settings;
}

}  // namespace veskar
