#include "run/info_options.h"

#include "run/error_words.h"
#include "run/version.h"
#include "update/control_template.h"

namespace veskar {

namespace {
constexpr std::string_view kVersionOption = "--version";
}  // namespace

InfoRequest InfoRequestFrom(const std::vector<std::string>& args,
                            const std::vector<std::string_view>& helpOptions) {
  if (args.size() != 1) return InfoRequest::kNone;
  if (args[0] == kVersionOption) return InfoRequest::kVersion;
  for (std::string_view option : helpOptions) {
    if (args[0] == option) return InfoRequest::kHelp;
  }
  return InfoRequest::kNone;
}

std::string UsageText(const std::vector<std::string_view>& helpOptions, std::string_view programDir,
                      const std::optional<std::string>& templateFile, std::string_view lineEnd,
                      std::string_view reference) {
  std::string options;
  for (std::string_view option : helpOptions) {
    options += option;
    options += " | ";
  }
  options += kVersionOption;

  std::string templateLine = "Template: ";
  if (templateFile) {
    templateLine += *templateFile;
  } else {
    templateLine += "none; a run looks for ";
    templateLine += programDir;
    templateLine += kControlFileName;
    if (programDir.empty()) templateLine += " in the current directory";
  }

  const std::string lines[] = {
      "Usage: veskar DIRECTORY [SEPARATOR]",
      "       veskar " + options,
      "",
      "Appends the template VESKAR.CTL, its codes filled in, to the FILE_ID.DIZ of",
      "DIRECTORY, then puts the description file's date and time back.",
      "",
      "  DIRECTORY  the file area",
      "  SEPARATOR  its first character goes between year, month and day",
      "             (- gives 99-08-15; none gives 990815)",
      "",
      "Template codes: &D description file date, &N info file (*.NFO) date or",
      "MISSING, &O oldest and &W newest file date, &F number of files; & and any",
      "other byte are dropped.",
      "",
      templateLine,
      "Exit code: 0 done, 1 stopped (no directory, FILE_ID.DIZ or template),",
      "255 interrupted, any other the error number.",
      "See " + std::string(reference) + ".",
  };
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += lineEnd;
  }
  return text;
}

std::string InfoWriteErrorText(DosError error) {
  return "veskar: write error: " + std::string(ErrorWords(error)) + " (" + std::to_string(error) +
         ")\n";
}

std::string VersionText(std::string_view lineEnd) {
  std::string text = "veskar ";
  text += kVersion;
  text += lineEnd;
  return text;
}

}  // namespace veskar
