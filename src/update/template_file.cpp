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

namespace {

// Reads the template to its end in blocks, feeding each to `sink` (a TemplateExpander or a
// CompactTemplate), even once the text is full, so that a fault anywhere in the file is found.
template <class Sink>
std::optional<std::variant<TemplateMissing, RunError>> ReadInto(Host& host,
                                                                const std::string& programDir,
                                                                Sink& sink) {
  DosError error = kNoError;
  std::unique_ptr<OpenFile> file = host.OpenExisting(TemplatePath(programDir), error);
  if (!file) return TemplateMissing{};

  std::array<char, 64 * 1024> block;
  bool readAny = false;
  for (;;) {
    const Transfer got = file->Read(block.data(), block.size());
    if (got.error != kNoError) {
      return RunError{
          got.error, sink.AwaitingCode() ? ErrorSite::kTemplateReadCode : ErrorSite::kTemplateRead};
    }
    if (got.count == 0) break;
    readAny = true;
    sink.Feed(std::string_view(block.data(), got.count));
  }
  if (!readAny) return RunError{kReadPastEnd, ErrorSite::kTemplateRead};
  if (sink.AwaitingCode()) return RunError{kReadPastEnd, ErrorSite::kTemplateReadCode};

  if (const DosError closed = file->Close(); closed != kNoError) {
    return RunError{closed, ErrorSite::kTemplateClose};
  }
  return std::nullopt;
}

}  // namespace

TemplateOutcome ExpandTemplate(Host& host, const std::string& programDir,
                               const SurveyResult& facts) {
  TemplateExpander expander(facts);
  if (const auto failed = ReadInto(host, programDir, expander)) {
    return std::visit([](const auto& why) -> TemplateOutcome { return why; }, *failed);
  }
  return expander.Text();
}

TemplateRead ReadTemplate(Host& host, const std::string& programDir) {
  CompactTemplate kept;
  if (const auto failed = ReadInto(host, programDir, kept)) {
    return std::visit([](const auto& why) -> TemplateRead { return why; }, *failed);
  }
  return kept.Bytes();
}

}  // namespace veskar
