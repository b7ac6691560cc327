/*
 * Reads a template, judges it and tries it on sample facts. The findings come first, on standard
 * error; one that is an error leaves the sample without a text, which SampleText is told by a null
 * pointer. Then the sample goes to standard output, and the findings give the exit code unless
 * that write failed.
 */
#include "run/check_run.h"

#include <algorithm>

#include "run/info_options.h"
#include "run/reports.h"
#include "run/shown_path.h"
#include "update/template_check.h"
#include "update/template_expander.h"
#include "update/template_file.h"

namespace veskar {

namespace {

// The separator of the sample's dates, as the README's examples have it.
constexpr std::string_view kSampleSeparator = "-";

}  // namespace

std::string SampleText(const SurveyResult& facts, const std::string* text,
                       std::string_view lineEnd) {
  std::string sample = "A sample area: ";
  sample += kDescriptionName;
  sample += " of " + facts.descDate + ", an info file of " + facts.infoDate + ",";
  sample += lineEnd;
  sample += std::to_string(facts.fileCount) + " files from " + facts.oldestDate + " to " +
            facts.newestDate + ". ";
  // Null and empty differ: an empty text is still announced, as 0 bytes.
  if (text == nullptr) {
    sample += "No text: a run stops at this template.";
    sample += lineEnd;
    return sample;
  }
  sample += "Its text, " + std::to_string(text->size()) + " bytes:";
  sample += lineEnd;
  sample += *text;
  // The byte count leaves this line end out: `abc` is announced as 3 bytes, then closed.
  if (!text->empty() && text->back() != '\n') sample += lineEnd;
  return sample;
}

int RunCheck(Host& host, const std::string& path) {
  const TemplateRead read = ReadWholeTemplate(host, path);
  if (read.bytes.absent()) return ReportCannotFind(host, path);
  if (read.bytes.failed()) {
    host.StandardError(AreaFailureLine(read.file, read.bytes.error()));
    return read.bytes.error().number;
  }
  const std::vector<TemplateFinding> findings = CheckTemplate(*read.bytes);
  host.StandardError(FindingLines(ShownPath(read.file), findings, "\n"));

  const bool stops = std::any_of(findings.begin(), findings.end(),
                                 [](const TemplateFinding& finding) { return finding.error; });
  const SurveyResult facts = SampleFacts(kSampleSeparator);
  // Expanded only when no finding is an error; warnings alone still get a text.
  const std::string text = stops ? std::string() : ExpandTemplateText(*read.bytes, facts);
  const DosError written =
      host.StandardOutput(SampleText(facts, stops ? nullptr : &text, host.conventions().lineEnd));
  // A sample that could not be written ends with kExitStopped, whatever the findings were.
  if (written != kNoError) {
    host.StandardError(InfoWriteErrorText(written));
    return kExitStopped;
  }
  return CheckExitCode(findings);
}

}  // namespace veskar
