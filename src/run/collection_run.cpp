/*
 * Reads the template once, opens the top directory and hands it to a walk that calls back for each
 * area it reaches. One listing of an area feeds its survey and the walk's subdirectories together;
 * the survey then gives the text, and the update's outcome goes into the counts. A failing area is
 * reported and the walk goes on, while a lost standard output ends it. Finish must come last,
 * since it turns what the callbacks left behind into the exit code.
 */
#include "run/collection_run.h"

#include <optional>
#include <variant>

#include "run/area_update.h"
#include "run/collection_walk.h"
#include "run/dry_run_record.h"
#include "run/info_options.h"
#include "run/progress.h"
#include "run/reports.h"
#include "survey/survey.h"
#include "update/template_expander.h"
#include "update/template_file.h"

namespace veskar {
namespace {

// One pass over an area: its files go to the survey, its subdirectories to the walk.
class SurveyAndWalk final : public FileVisitor {
 public:
  SurveyAndWalk(SurveyTally& tally, FileVisitor& walk) : tally_(tally), walk_(walk) {}
  // The survey alone answers for entries, as the walk alone does for directories.
  bool HoldsEntry(std::string_view name) const override { return tally_.HoldsEntry(name); }
  void Visit(const FoundFile& file) override { tally_.Visit(file); }
  bool WantsDirectory(std::string_view name) override { return walk_.WantsDirectory(name); }
  void VisitDirectory(const FoundDirectory& directory) override { walk_.VisitDirectory(directory); }

 private:
  SurveyTally& tally_;
  FileVisitor& walk_;
};

class CollectionWork final : public AreaWork {
 public:
  // Keeps references to the settings, the modes and the template, so the caller's objects must
  // outlive it.
  CollectionWork(Host& host, const RunSettings& settings, const RunModes& modes,
                 const std::string& compactTemplate)
      : host_(host),
        settings_(settings),
        modes_(modes),
        template_(compactTemplate),
        progress_(host, modes.dryRun) {}

  DosError Area(Directory& dir, const std::string& path, FileVisitor& subdirectories) override {
    progress_.Entering(path);
    SurveyTally tally;
    SurveyAndWalk pass(tally, subdirectories);
    const DosError listed = dir.ForEachOrdinaryFile(pass);
    AreaCounts& counts = progress_.counts();
    // Without a description no text is made or written; the listing above has already given the
    // walk its subdirectories.
    if (!tally.HasDescription()) {
      ++counts.withoutDescription;
      return listed;
    }
    const SurveyResult survey = tally.Result(settings_.dateSeparator);
    const std::string text = ExpandTemplateText(template_, survey);
    const AreaResult result = UpdateArea(host_, dir, survey, text, modes_);
    switch (result.outcome) {
      case AreaOutcome::kAppended:
        ++counts.appended;
        if (modes_.dryRun) ShowRecord(path + survey.descName, text);
        break;
      case AreaOutcome::kAlreadyThere:
        ++counts.alreadyThere;
        break;
      case AreaOutcome::kFailed:
        ++counts.failed;
        Fail(path + survey.descName, result.error);
        break;
    }
    return listed;
  }

  void Failed(const std::string& path, const RunError& error) override {
    ++progress_.counts().failed;
    Fail(path, error);
  }

  bool Stopped() const override { return outputError_ != kNoError; }

  int Finish() {
    // A lost output outranks an area's failure, and the progress is not finished.
    if (outputError_ != kNoError) {
      progress_.ErrorLine(InfoWriteErrorText(outputError_));
      return kExitStopped;
    }
    progress_.Finish();
    return firstFailure_;
  }

 private:
  void Fail(const std::string& path, const RunError& error) {
    // The first number stays: failures 5 and then 70 end the run with 5.
    if (firstFailure_ == kExitDone) firstFailure_ = error.number;
    progress_.ErrorLine(AreaFailureLine(path, error));
  }

  void ShowRecord(const std::string& descPath, const std::string& text) {
    progress_.Clear();
    // The walk asks Stopped before it goes on to another directory, so no later record overwrites
    // an error kept here.
    outputError_ = host_.StandardOutput(DryRunRecord(descPath, text, TextLineEnd()));
  }

  Host& host_;
  const RunSettings& settings_;
  const RunModes& modes_;
  const std::string& template_;
  CollectionProgress progress_;
  int firstFailure_ = kExitDone;
  DosError outputError_ = kNoError;
};

}  // namespace

int RunCollection(Host& host, const RunSettings& settings, const RunModes& modes) {
  // Read before any directory is opened, so a template that cannot be had changes no area.
  const TemplateRead read = ReadTemplate(host, settings.programDir);
  if (std::holds_alternative<TemplateMissing>(read)) {
    return ReportCannotFind(host, settings.programDir);
  }
  if (const auto* error = std::get_if<RunError>(&read)) return RunErrorStop(host, *error);

  CollectionWork work(host, settings, modes, std::get<std::string>(read));
  DosError error = kNoError;
  std::unique_ptr<Directory> root = host.OpenDirectory(settings.targetDir, error);
  if (!root) {
    // A null root without an error is a failure too, so it gets a number to report.
    if (error == kNoError) error = kPathNotFound;
    work.Failed(settings.targetDir, RunError{error, ErrorSite::kAreaOpen});
  } else {
    WalkCollection(host, std::move(root), settings.targetDir, work);
  }
  return work.Finish();
}

}  // namespace veskar
