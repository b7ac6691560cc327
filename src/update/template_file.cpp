#include "update/template_file.h"

#include <array>

#include "update/template_expander.h"

namespace veskar {

namespace {

// Reads the open template `file` to its end into `kept`; true when it held a byte at all.
Result<bool, RunError> ReadToEnd(OpenFile& file, CompactTemplate& kept) {
  std::array<char, 64 * 1024> block;
  bool readAny = false;
  for (;;) {
    const Result<std::size_t> got = file.Read(block.data(), block.size());
    if (got.failed()) {
      return FailedAt<bool>(
          kept.AwaitingCode() ? ErrorSite::kTemplateReadCode : ErrorSite::kTemplateRead,
          got.error());
    }
    if (*got == 0) return readAny;
    readAny = true;
    kept.Feed(std::string_view(block.data(), *got));
  }
}

}  // namespace

std::string TemplatePath(const std::string& programDir, const std::string& templateFile) {
  if (!templateFile.empty()) return templateFile;
  return programDir + std::string(kTemplateFileName);
}

std::optional<std::string> TemplateFile(Host& host, const std::string& path) {
  const Result<std::unique_ptr<OpenFile>> file = host.OpenExisting(path);
  if (!file.ok()) return std::nullopt;
  std::string resolved = (*file)->ResolvedPath();
  (*file)->Close();
  return resolved.empty() ? path : resolved;
}

Result<std::string, RunError> ReadTemplate(Host& host, const std::string& path) {
  using Bytes = Result<std::string, RunError>;
  const Result<std::unique_ptr<OpenFile>> opened = host.OpenExisting(path);
  if (!opened.ok()) return Bytes::Absent();
  OpenFile& file = **opened;

  CompactTemplate kept;
  const Result<bool, RunError> readAny = ReadToEnd(file, kept);
  if (readAny.failed()) return Bytes::Failure(readAny.error());
  if (!*readAny) return FailedAt<std::string>(ErrorSite::kTemplateRead, kReadPastEnd);
  if (kept.AwaitingCode()) return FailedAt<std::string>(ErrorSite::kTemplateReadCode, kReadPastEnd);
  if (const DosError closed = file.Close(); closed != kNoError) {
    return FailedAt<std::string>(ErrorSite::kTemplateClose, closed);
  }
  return kept.Bytes();
}

}  // namespace veskar
