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
  const Result<std::unique_ptr<OpenFile>> file = host.OpenExisting(lookedFor);
  if (!file.ok()) return std::nullopt;
  std::string resolved = (*file)->ResolvedPath();
  (*file)->Close();
  return resolved.empty() ? lookedFor : resolved;
}

Result<std::string, RunError> ReadTemplate(Host& host, const std::string& programDir) {
  using Read = Result<std::string, RunError>;
  const Result<std::unique_ptr<OpenFile>> opened = host.OpenExisting(TemplatePath(programDir));
  if (!opened.ok()) return Read::Absent();
  OpenFile& file = **opened;

  CompactTemplate kept;
  std::array<char, 64 * 1024> block;
  bool readAny = false;
  for (;;) {
    const Result<std::size_t> got = file.Read(block.data(), block.size());
    if (got.failed()) {
      return FailedAt<std::string>(
          kept.AwaitingCode() ? ErrorSite::kTemplateReadCode : ErrorSite::kTemplateRead,
          got.error());
    }
    if (*got == 0) break;
    readAny = true;
    kept.Feed(std::string_view(block.data(), *got));
  }
  if (!readAny) return FailedAt<std::string>(ErrorSite::kTemplateRead, kReadPastEnd);
  if (kept.AwaitingCode()) return FailedAt<std::string>(ErrorSite::kTemplateReadCode, kReadPastEnd);

  if (const DosError closed = file.Close(); closed != kNoError) {
    return FailedAt<std::string>(ErrorSite::kTemplateClose, closed);
  }
  return kept.Bytes();
}

}  // namespace veskar
