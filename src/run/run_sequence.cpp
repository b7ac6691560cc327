#include "run/run_sequence.h"

#include <variant>

#include "run/command_line.h"
#include "run/info_options.h"
#include "run/reports.h"
#include "survey/survey.h"
#include "update/description_append.h"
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
  switch (InfoRequestFrom(args, HelpOptions())) {
    case InfoRequest::kHelp: {
      const std::string programDir = ProgramDirFrom(host.ProgramPath());
      return Answer(host, UsageText(HelpOptions(), programDir, TemplateFile(host, programDir),
                                    TextLineEnd(), ReferenceName()));
    }
    case InfoRequest::kVersion:
      return Answer(host, VersionText(TextLineEnd()));
    case InfoRequest::kNone:
      break;
  }

  const std::optional<RunSettings> settings = ReadCommandLine(args, host.ProgramPath());
  if (!settings) return kExitStopped;

  // The run works on the directory as it resolves now, whatever its path names later.
  DosError unused = kNoError;
  const std::unique_ptr<Directory> targetDir = host.OpenDirectory(settings->targetDir, unused);
  if (!targetDir) return kExitStopped;

  const std::optional<SurveyResult> survey = RunSurvey(*targetDir, settings->dateSeparator);
  if (!survey) return kExitStopped;

  const TemplateOutcome expanded = ExpandTemplate(host, settings->programDir, *survey);
  if (std::holds_alternative<TemplateMissing>(expanded)) {
    return ReportCannotFind(host, settings->programDir);
  }
  if (const auto* error = std::get_if<RunError>(&expanded)) return RunErrorStop(host, *error);

  if (const auto error =
          AppendToDescription(host, *targetDir, *survey, std::get<std::string>(expanded))) {
    return RunErrorStop(host, *error);
  }
  return kExitDone;
}

}  // namespace veskar
