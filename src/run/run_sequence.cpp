/*
 * Turns a command line into one action and its exit code. ReadCommand settles the kind once; the
 * switch then answers help and version, stops with or without a message, or checks the template.
 * Only an ordinary run leaves the switch and reaches RunAreas with both the settings and the
 * modes.
 */
#include "run/run_sequence.h"

#include "run/area_run.h"
#include "run/check_run.h"
#include "run/command_line.h"
#include "run/info_options.h"
#include "run/reports.h"
#include "update/template_file.h"

namespace veskar {

namespace {

// The usage or the version on standard output. Like any tool's, the answer fails when it
// cannot be written: a line on standard error, and exit code 1.
int Answer(Host& host, const std::string& text) {
  const DosError error = host.StandardOutput(text);
  if (error == kNoError) return kExitDone;
  host.StandardError(InfoWriteErrorText(error));
  return kExitStopped;
}

}  // namespace

int RunVeskar(Host& host, const std::vector<std::string>& args) {
  const Conventions& conventions = host.conventions();
  const Command command = ReadCommand(args, conventions, host.ProgramPath());
  switch (command.kind) {
    case CommandKind::kHelp: {
      const std::string& programDir = command.settings.programDir;
      // Help looks the template up with no name from the modes, whereas kCheck passes the one they
      // hold.
      return Answer(host, UsageText(conventions.helpOptions, programDir,
                                    TemplateFile(host, TemplatePath(programDir, {})),
                                    conventions.lineEnd, conventions.referenceName));
    }
    case CommandKind::kVersion:
      return Answer(host, VersionText(conventions.lineEnd));
    case CommandKind::kRefused:
      host.StandardError(command.refusal);
      return kExitStopped;
    // Nothing is written here, unlike a refusal, which brings its own text; the exit code alone
    // tells the caller.
    case CommandKind::kNoDirectory:
      return kExitStopped;
    case CommandKind::kCheck:
      return RunCheck(host, TemplatePath(command.settings.programDir, command.modes.templateFile));
    case CommandKind::kRun:
      break;
  }
  return RunAreas(host, command.settings, command.modes);
}

}  // namespace veskar
