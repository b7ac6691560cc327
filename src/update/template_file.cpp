#include "update/template_file.h"

#include <array>

#include "update/template_expander.h"

namespace veskar {

namespace {

std::string TemplatePath(const std::string& programDir) {
  return programDir + std::string(kTemplateFileName);
}

}  // namespace

std::optional<std::string> TemplateFile(Host& host, const std::string& programDir) {
  const std::string lookedFor = TemplatePath(programDir);
  DosError error = kNoError;
  const std::unique_ptr<OpenFile> file = host.OpenExisting(lookedFor, error);
  if (!file) return std::nullopt;
  std::string resolved = file->ResolvedPath();
  file->Close();
  return resolved.empty() ? lookedFor : resolved;
}

TemplateOutcome ExpandTemplate(Host& host, const std::string& programDir,
                               const SurveyResult& facts) {
  DosError error = kNoError;
  std::unique_ptr<OpenFile> file = host.OpenExisting(TemplatePath(programDir), error);
  if (!file) return TemplateMissing{};

  TemplateExpander expander(facts);
  std::array<char, 64 * 1024> block;
  bool readAny = false;
  // Read to the end even once the text is full, so that a fault anywhere in the file is found.
  for (;;) {
    const Transfer got = file->Read(block.data(), block.size());
    if (got.error != kNoError) {
      return RunError{got.error, expander.AwaitingCode() ? ErrorSite::kTemplateReadCode
                                                         : ErrorSite::kTemplateRead};
    }
    if (got.count == 0) break;
    readAny = true;
    expander.Feed(std::string_view(block.data(), got.count));
  }
  if (!readAny) return RunError{kReadPastEnd, ErrorSite::kTemplateRead};
  if (expander.AwaitingCode()) return RunError{kReadPastEnd, ErrorSite::kTemplateReadCode};

  if (const DosError closed = file->Close(); closed != kNoError) {
    return RunError{closed, ErrorSite::kTemplateClose};
  }
  return expander.Text();
}

}  // namespace veskar
