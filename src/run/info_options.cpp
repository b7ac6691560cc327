#include "run/info_options.h"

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

std::string UsageText(const std::vector<std::string_view>& helpOptions,
                      std::string_view programDir) {
  std::string options;
  for (std::string_view option : helpOptions) {
    options += option;
    options += " | ";
  }
  options += kVersionOption;

  std::string text;
  text += "Usage: veskar DIRECTORY [SEPARATOR]\n";
  text += "       veskar " + options + "\n";
  text += "\n";
  text += "Appends the template VESKAR.CTL, its codes filled in, to the FILE_ID.DIZ of\n";
  text += "DIRECTORY, then puts the description file's date and time back.\n";
  text += "\n";
  text += "  DIRECTORY  the file area\n";
  text += "  SEPARATOR  its first character goes between year, month and day\n";
  text += "             (- gives 99-08-15; none gives 990815)\n";
  text += "\n";
  text += "Template codes: &D description file date, &N info file (*.NFO) date or\n";
  text += "MISSING, &O oldest and &W newest file date, &F number of files; & and any\n";
  text += "other byte are dropped.\n";
  text += "\n";
  text += "Template: ";
  text += programDir;
  text += kControlFileName;
  if (programDir.empty()) text += " in the current directory";
  text += "\n";
  text += "Exit code: 0 done, 1 stopped (no directory, FILE_ID.DIZ or template),\n";
  text += "255 interrupted, any other the error number. See veskar(1).\n";
  return text;
}

std::string VersionText() {
  std::string text = "veskar ";
  text += kVersion;
  text += "\n";
  return text;
}

}  // namespace veskar
