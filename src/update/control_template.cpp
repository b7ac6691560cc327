/*
 * Finds the control file beside the program and expands it with the survey's facts. TemplateFile
 * only reports which file would be opened; ExpandTemplate feeds the blocks to one expander, whose
 * state carries over from block to block, and returns the text only after a complete read and a
 * clean close.
 */
#include "update/control_template.h"

#include <array>

#include "update/template_expander.h"

namespace veskar {

namespace {

std::string ControlFilePath(const std::string& programDir) {
  return programDir + std::string(kControlFileName);
}

}  // namespace

std::optional<std::string> TemplateFile(Host& host, const std::string& programDir) {
  const std::string lookedFor = ControlFilePath(programDir);
  DosError error = kNoError;
  const std::unique_ptr<OpenFile> file = host.OpenExisting(lookedFor, error);
  if (!file) return std::nullopt;
  // Asked while the file is still open; an empty answer falls back to the path that was looked
  // for.
  std::string resolved = file->ResolvedPath();
  file->Close();
  return resolved.empty() ? lookedFor : resolved;
}

TemplateOutcome ExpandTemplate(Host& host, const std::string& programDir,
                               const SurveyResult& facts) {
  DosError error = kNoError;
  std::unique_ptr<OpenFile> file = host.OpenExisting(ControlFilePath(programDir), error);
  if (!file) return ControlFileMissing{};

  TemplateExpander expander(facts);
  std::array<char, 64 * 1024> block;
  bool readAny = false;
  // Read to the end even once the text is full, so that a fault anywhere in the file is found.
  for (;;) {
    const Transfer got = file->Read(block.data(), block.size());
    if (got.error != kNoError) {
      // The error site depends on whether the bytes fed so far ended in the middle of a code.
      return RunError{got.error, expander.AwaitingCode() ? ErrorSite::kControlReadCode
                                                         : ErrorSite::kControlRead};
    }
    if (got.count == 0) break;
    readAny = true;
    expander.Feed(std::string_view(block.data(), got.count));
  }
  // Without this test an empty file would pass for a template with empty text.
  if (!readAny) return RunError{kReadPastEnd, ErrorSite::kControlRead};
  if (expander.AwaitingCode()) return RunError{kReadPastEnd, ErrorSite::kControlReadCode};

  if (const DosError closed = file->Close(); closed != kNoError) {
    return RunError{closed, ErrorSite::kControlClose};
  }
  return expander.Text();
}

}  // namespace veskar
