#include "run/command_line.h"

#include "platform/host.h"

namespace veskar {

std::string TargetDirFrom(std::string_view argument) {
  std::string dir(argument);
  if (dir.empty() || !IsPathSeparator(dir.back())) dir += PathSeparator();
  return dir;
}

namespace {

// The length of the UTF-8 character `text` begins with (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0 when it begins none.
std::size_t Utf8CharacterLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string DateSeparatorFrom(std::string_view argument) {
  const std::size_t length = Utf8CharacterLength(argument);
  return std::string(argument.substr(0, length == 0 ? 1 : length));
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
