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

std::string UsageText(const std::vector<std::string_view>& helpOptions, std::string_view programDir,
                      const std::optional<std::string>& templateFile) {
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
  if (templateFile) {
    text += "Template: " + *templateFile + "\n";
  } else {
    text += "Template: none; a run looks for ";
    text += programDir;
    text += kControlFileName;
    if (programDir.empty()) text += " in the current directory";
    text += "\n";
  }
  text += "Exit code: 0 done, 1 stopped (no directory, FILE_ID.DIZ or template),\n";
  text += "255 interrupted, any other the error number. See veskar(1).\n";
  return text;
}

std::string InfoWriteErrorText(DosError error) {
  const char* what = "general failure";
  switch (error) {
    case kFileNotFound:
      what = "file not found";
      break;
    case kPathNotFound:
      what = "path not found";
      break;
    case kAccessDenied:
      what = "access denied";
      break;
    case 6:
      what = "invalid handle";
      break;
    case kDiskFull:
      what = "disk full";
      break;
    case 150:
      what = "write-protected";
      break;
    case 152:
      what = "drive not ready";
      break;
    case 160:
      what = "write fault";
      break;
    default:
      break;
  }
  return "veskar: write error: " + std::string(what) + " (" + std::to_string(error) + ")\n";
}

std::string VersionText() {
  std::string text = "veskar ";
  text += kVersion;
  text += "\n";
  return text;
}

}  // namespace veskar
