#include "run/area_run.h"

#include <optional>

#include "run/collection_walk.h"
#include "run/dry_run_record.h"
#include "run/excluded_areas.h"
#include "run/info_options.h"
#include "run/progress.h"
#include "run/reports.h"
#include "survey/survey.h"
#include "update/description_append.h"
#include "update/stamp_match.h"
#include "update/template_expander.h"
#include "update/template_file.h"

namespace veskar {
namespace {

// The listing of a run of one area yields no subdirectories.
class NoSubdirectories final : public FileVisitor {
 public:
  bool KeepsHandle(std::string_view) const override { return false; }
  void Visit(const FoundFile&) override {}
  bool WantsDirectories() const override { return false; }
  void VisitDirectory(const FoundDirectory&) override {}
};

class AreaRun final : public AreaWork {
 public:
  AreaRun(Host& host, const RunSettings& settings, const RunModes& modes,
          const Exclusions& exclusions)
      : host_(host),
        settings_(settings),
        modes_(modes),
        exclusions_(exclusions),
        progress_(host, modes.dryRun, modes.recursive, modes.verbose),
        recordsShown_(modes.dryRun && host.OutputIsTerminal()) {}

  void Area(Directory& dir, const std::string& path, FileVisitor& subdirectories) override {
    SayIfUnlocked();
    progress_.Entering(path);
    AreaCounts& counts = progress_.counts();
    // The subdirectories the patterns leave out never reach the walk.
    std::optional<ExcludingVisitor> left;
    if (!exclusions_.empty()) {
      left.emplace(exclusions_, std::string_view(path).substr(settings_.targetDir.size()),
                   subdirectories);
    }
    // A run that changes the area holds its exclusive lock from the listing until the time is
    // back; one that writes nothing lists under the shared lock and lets it go.
    std::unique_ptr<DirectoryLock> lock =
        host_.LockDirectory(dir, modes_.dryRun ? LockKind::kShared : LockKind::kExclusive);
    const Result<SurveyResult> survey =
        RunSurvey(host_, dir, settings_.dateSeparator, left ? &*left : &subdirectories);
    if (!survey.ok() || modes_.dryRun) lock.reset();
    if (survey.failed()) return AreaFailed(path, RunError{survey.error(), ErrorSite::kAreaList});
    if (survey.absent()) {
      ++counts.withoutDescription;
      if (!modes_.recursive) Ending(kExitStopped);
      return;
    }
    descriptionSeen_ = true;
    const std::string* compact = Template();
    if (compact == nullptr) return;
    const std::string text = ExpandTemplateText(*compact, *survey);
    const std::string descPath = path + survey->description.name;
    const EndResult result = Update(dir, *survey, *compact, text);
    lock.reset();  // before the area's lines: a full pipe must not keep other runs waiting
    if (result.failed()) return AreaFailed(descPath, result.error());
    switch (result->outcome) {
      case AppendOutcome::kAppended:
        ++counts.appended;
        if (modes_.dryRun) ShowRecord(descPath, result->written);
        if (modes_.verbose) ShowDone(modes_.dryRun ? "to append" : "appended", descPath);
        break;
      case AppendOutcome::kReplaced:
        ++counts.replaced;
        if (modes_.dryRun) ShowRecord(descPath, result->written);
        if (modes_.verbose) ShowDone(modes_.dryRun ? "to replace" : "replaced", descPath);
        break;
      case AppendOutcome::kRemoved:
        ++counts.removed;
        if (modes_.dryRun) ShowRecord(descPath, result->found);
        if (modes_.verbose) ShowDone(modes_.dryRun ? "to remove" : "removed", descPath);
        break;
      case AppendOutcome::kAlreadyThere:
        ++counts.alreadyThere;
        break;
      case AppendOutcome::kNothingToRemove:
        ++counts.nothingToRemove;
        break;
    }
  }

  void Failed(const std::string& path, const RunError& error) override {
    // A run of one area whose directory cannot be opened ends as one whose directory holds no
    // description: exit code 1, nothing printed.
    if (!modes_.recursive) return Ending(kExitStopped);
    AreaFailed(path, error);
  }

  bool Stopped() const override { return stopped_; }

  int Finish() {
    if (outputError_ != kNoError) {
      progress_.ErrorLine(InfoWriteErrorText(outputError_));
      return kExitStopped;
    }
    if (stopped_) return exitCode_;
    // A collection without a single description is most likely not there yet (a mount not up):
    // it ends as one area without a description does, with 1, and says so.
    if (modes_.recursive && !descriptionSeen_ && exitCode_ == kExitDone) {
      progress_.ErrorLine(NoDescriptionLine(settings_.targetDir));
      exitCode_ = kExitStopped;
    }
    progress_.Finish();
    return exitCode_;
  }

 private:
  // The template's bytes, read at the first area that has a description; null when it cannot
  // be had, which ends the run after its report.
  const std::string* Template() {
    if (template_) return &*template_;
    if (stopped_) return nullptr;
    const std::string path = TemplatePath(settings_.programDir, modes_.templateFile);
    TemplateRead read = ReadTemplate(host_, path);
    if (read.bytes.ok()) {
      template_ = std::move(*read.bytes);
      return &*template_;
    }
    progress_.Clear();
    if (read.bytes.absent()) {
      exitCode_ = ReportCannotFind(host_, path);
    } else if (modes_.recursive) {
      // Named, as a failing area is, and on standard error, which a nightly run keeps.
      progress_.ErrorLine(AreaFailureLine(read.file, read.bytes.error()));
      exitCode_ = read.bytes.error().number;
    } else {
      exitCode_ = RunErrorStop(host_, read.bytes.error());
    }
    stopped_ = true;
    return nullptr;
  }

  // At the first area, once for the run: a run that can take no locks says so.
  void SayIfUnlocked() {
    if (locksAsked_) return;
    locksAsked_ = true;
    if (!host_.LocksBetweenRuns()) progress_.ErrorLine(kNoLocksLine);
  }

  // The area's text at its description's end, as the options have it. A dry run's record shows
  // what would be written there, or, for --remove, the text that would be cut off.
  EndResult Update(Directory& dir, const SurveyResult& survey, const std::string& compact,
                   const std::string& text) {
    if (modes_.newline || modes_.replace || modes_.remove) {
      EndRule rule{EndMode::kAppend, modes_.newline};
      if (modes_.once) rule.mode = EndMode::kOnce;
      if (modes_.replace || modes_.remove) {
        rule.mode = modes_.replace ? EndMode::kReplace : EndMode::kRemove;
        if (!matcher_) matcher_.emplace(compact);
        rule.matcher = &*matcher_;
      }
      if (modes_.dryRun) return LookAtDescriptionEnd(dir, survey, text, rule);
      return EditDescriptionEnd(host_, dir, survey, text, rule);
    }
    const AppendResult result = modes_.dryRun ? LookAtDescription(dir, survey, text, modes_.once)
                                : modes_.once ? AppendOnce(host_, dir, survey, text)
                                              : AppendToDescription(host_, dir, survey, text);
    if (result.failed()) return EndResult::Failure(result.error());
    return EndOutcome{*result, modes_.dryRun ? text : std::string(), {}};
  }

  // An area that failed, named by `path`: one area ends the run with the run-time error report;
  // in a collection it gets a line on standard error, and the walk goes on.
  void AreaFailed(const std::string& path, const RunError& error) {
    ++progress_.counts().failed;
    if (modes_.recursive) {
      progress_.ErrorLine(AreaFailureLine(path, error));
      Ending(error.number);
    } else {
      Ending(RunErrorStop(host_, error));
    }
  }

  // The exit code, unless an earlier ending gave one.
  void Ending(int exitCode) {
    if (exitCode_ == kExitDone) exitCode_ = exitCode;
  }

  // Exact for the programs that read it; shown escaped on a terminal, which a person reads.
  void ShowRecord(const std::string& descPath, const std::string& text) {
    progress_.Clear();
    const std::string_view lineEnd = host_.conventions().lineEnd;
    outputError_ = host_.StandardOutput(recordsShown_ ? ShownDryRunRecord(descPath, text, lineEnd)
                                                      : DryRunRecord(descPath, text, lineEnd));
    if (outputError_ != kNoError) stopped_ = true;
  }

  // --verbose: a line for an area that got its text, on standard output; in a dry run, whose
  // standard output holds the records programs read, on standard error.
  // The -v line of an area that got (or in a dry run would get) its text; in a dry run on
  // standard error, so that standard output holds the records alone.
  void ShowDone(std::string_view what, const std::string& descPath) {
    if (stopped_) return;
    if (modes_.dryRun) return progress_.ErrorLine(DoneLine(what, descPath, "\n"));
    progress_.Clear();
    outputError_ = host_.StandardOutput(DoneLine(what, descPath, host_.conventions().lineEnd));
    if (outputError_ != kNoError) stopped_ = true;
  }

  Host& host_;
  const RunSettings& settings_;
  const RunModes& modes_;
  const Exclusions& exclusions_;
  CollectionProgress progress_;
  const bool recordsShown_;  // the dry run's records go to a terminal
  std::optional<std::string> template_;
  std::optional<StampMatcher> matcher_;  // what the template could have made, once it is needed
  int exitCode_ = kExitDone;
  bool stopped_ = false;  // the template cannot be had, or standard output is lost
  bool descriptionSeen_ = false;
  bool locksAsked_ = false;
  DosError outputError_ = kNoError;
};

}  // namespace

int RunAreas(Host& host, const RunSettings& settings, const RunModes& modes) {
  // The patterns are read before anything else, so that a fault in them changes nothing.
  const Result<Exclusions, std::string> exclusions = ReadExclusions(host, modes);
  if (exclusions.failed()) {
    host.StandardError(exclusions.error());
    return kExitStopped;
  }
  AreaRun run(host, settings, modes, *exclusions);
  // The run works on the directory as it resolves now, whatever its path names later.
  Result<std::unique_ptr<Directory>> root = host.OpenDirectory(settings.targetDir);
  if (!root.ok()) {
    run.Failed(settings.targetDir,
               RunError{root.failed() ? root.error() : kPathNotFound, ErrorSite::kAreaOpen});
  } else if (modes.recursive) {
    WalkCollection(host, std::move(*root), settings.targetDir, run);
  } else {
    NoSubdirectories none;
    run.Area(**root, settings.targetDir, none);
  }
  return run.Finish();
}

}  // namespace veskar
