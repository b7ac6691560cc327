#include "run/run_sequence.h"

#include <variant>

#include "run/area_update.h"
#include "run/collection_run.h"
#include "run/command_line.h"
#include "run/dry_run_record.h"
#include "run/info_options.h"
#include "run/options.h"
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

namespace {

// One area, as the classic command or with --once or --dry-run: the survey, the template, then
// the append (or what the options make of it). The failure reports are the classic ones.
int RunOneArea(Host& host, const RunSettings& settings, const RunModes& modes) {
  // The run works on the directory as it resolves now, whatever its path names later.
  DosError unused = kNoError;
  const std::unique_ptr<Directory> targetDir = host.OpenDirectory(settings.targetDir, unused);
  if (!targetDir) return kExitStopped;

  const std::optional<SurveyResult> survey = RunSurvey(*targetDir, settings.dateSeparator);
  if (!survey) return kExitStopped;

  const TemplateOutcome expanded = ExpandTemplate(host, settings.programDir, *survey);
  if (std::holds_alternative<TemplateMissing>(expanded)) {
    return ReportCannotFind(host, settings.programDir);
  }
  if (const auto* error = std::get_if<RunError>(&expanded)) return RunErrorStop(host, *error);
  const std::string& text = std::get<std::string>(expanded);

  if (modes == RunModes{}) {
    if (const auto error = AppendToDescription(host, *targetDir, *survey, text)) {
      return RunErrorStop(host, *error);
    }
    return kExitDone;
  }
  const AreaResult result = UpdateArea(host, *targetDir, *survey, text, modes);
  if (result.outcome == AreaOutcome::kFailed) return RunErrorStop(host, result.error);
  if (modes.dryRun && result.outcome == AreaOutcome::kAppended) {
    return Answer(host, DryRunRecord(settings.targetDir + survey->descName, text, TextLineEnd()));
  }
  return kExitDone;
}

}  // namespace

int RunVeskar(Host& host, const std::vector<std::string>& args) {
  const Command command = ReadCommand(args, HelpOptions());
  switch (command.kind) {
    case CommandKind::kHelp: {
      const std::string programDir = ProgramDirFrom(host.ProgramPath());
      return Answer(host, UsageText(HelpOptions(), programDir, TemplateFile(host, programDir),
                                    TextLineEnd(), ReferenceName()));
    }
    case CommandKind::kVersion:
      return Answer(host, VersionText(TextLineEnd()));
    case CommandKind::kRefused:
      host.StandardError(command.refusal);
      return kExitStopped;
    case CommandKind::kRun:
      break;
  }

  const std::optional<RunSettings> settings = ReadCommandLine(command.operands, host.ProgramPath());
  if (!settings) return kExitStopped;
  if (command.modes.recursive) return RunCollection(host, *settings, command.modes);
  return RunOneArea(host, *settings, command.modes);
}

}  // namespace veskar
