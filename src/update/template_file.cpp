/*
 * Finds and reads the template file, reporting each failure with the step it happened in. One
 * reader serves two uses: a run gets the compact bytes, and an empty template or a final "&" is an
 * error; the other caller gets every byte, with those two cases let through. Reading goes block by
 * block through CompactTemplate, whose waiting state also picks the error site.
 */
#include "update/template_file.h"

#include <array>

#include "update/template_expander.h"

namespace veskar {

namespace {

// Reads the open template `file` to its end into `kept`, and every byte into `whole` where it
// is given; true when the file held a byte at all.
Result<bool, RunError> ReadToEnd(OpenFile& file, CompactTemplate& kept, std::string* whole) {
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
    const std::string_view piece(block.data(), *got);
    // Fed even when the whole text is wanted, as a failed read asks it whether a code byte was
    // due.
    kept.Feed(piece);
    if (whole != nullptr) whole->append(piece);
  }
}

// Opens and reads the template at `path`: its compact bytes, or with `keepWhole` all of them.
TemplateRead Read(Host& host, const std::string& path, bool keepWhole) {
  using Bytes = Result<std::string, RunError>;
  const Result<std::unique_ptr<OpenFile>> opened = host.OpenExisting(path);
  if (!opened.ok()) return {path, Bytes::Absent()};
  OpenFile& file = **opened;
  std::string name = file.ResolvedPath();
  if (name.empty()) name = path;

  CompactTemplate kept;
  std::string whole;
  const Result<bool, RunError> readAny = ReadToEnd(file, kept, keepWhole ? &whole : nullptr);
  if (readAny.failed()) return {std::move(name), Bytes::Failure(readAny.error())};
  // A read of nothing is an error only for the compact form; the whole form returns an empty
  // string.
  if (!keepWhole && !*readAny) {
    return {std::move(name), FailedAt<std::string>(ErrorSite::kTemplateRead, kReadPastEnd)};
  }
  if (!keepWhole && kept.AwaitingCode()) {
    return {std::move(name), FailedAt<std::string>(ErrorSite::kTemplateReadCode, kReadPastEnd)};
  }
  // A failed close discards the bytes already read.
  if (const DosError closed = file.Close(); closed != kNoError) {
    return {std::move(name), FailedAt<std::string>(ErrorSite::kTemplateClose, closed)};
  }
  return {std::move(name), keepWhole ? std::move(whole) : kept.Bytes()};
}

}  // namespace

std::string TemplatePath(const std::string& programDir, const std::string& templateFile) {
  if (!templateFile.empty()) return templateFile;
  // Nothing is put between the two parts, so any path separator must already be in them.
  return programDir + std::string(kTemplateFileName);
}

// Opens the file just to learn its resolved path, and falls back to the given path when that is
// empty.
std::optional<std::string> TemplateFile(Host& host, const std::string& path) {
  const Result<std::unique_ptr<OpenFile>> file = host.OpenExisting(path);
  if (!file.ok()) return std::nullopt;
  std::string resolved = (*file)->ResolvedPath();
  (*file)->Close();
  return resolved.empty() ? path : resolved;
}

TemplateRead ReadTemplate(Host& host, const std::string& path) {
  return Read(host, path, false);
}

TemplateRead ReadWholeTemplate(Host& host, const std::string& path) {
  return Read(host, path, true);
}

}  // namespace veskar
