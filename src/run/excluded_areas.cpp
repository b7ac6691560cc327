/*
 * Gathers the exclusion patterns of a run and applies them while a directory is listed.
 * ReadExclusions adds the option patterns first and then those of each file, stopping at the first
 * fault with a finished error line. ExcludingVisitor then asks the resulting Exclusions about each
 * subdirectory before passing it on; it keeps references only, so the Exclusions and the inner
 * visitor must outlive it.
 */
#include "run/excluded_areas.h"

#include <array>

#include "run/shown_path.h"

namespace veskar {
namespace {

using Read = Result<Exclusions, std::string>;

std::string_view FaultWords(PatternFault fault) {
  switch (fault) {
    case PatternFault::kEmpty:
      return "a pattern that names no directory";
    case PatternFault::kNone:
      break;
  }
  return "";
}

// The whole text of the file `path`, or the words of what kept it from being read.
Result<std::string, std::string_view> ReadWhole(Host& host, const std::string& path) {
  using Text = Result<std::string, std::string_view>;
  Result<std::unique_ptr<OpenFile>> opened = host.OpenExisting(path);
  if (!opened.ok())
    return Text::Failure(ErrorWords(opened.failed() ? opened.error() : kFileNotFound));
  OpenFile& file = **opened;
  std::string text;
  std::array<char, 16 * 1024> block;
  for (;;) {
    const Result<std::size_t> got = file.Read(block.data(), block.size());
    if (got.failed()) return Text::Failure(ErrorWords(got.error()));
    // Only a read of 0 bytes ends the text; a short block is kept and reading goes on.
    if (*got == 0) break;
    text.append(block.data(), *got);
  }
  // A failed close discards the text, although every read succeeded.
  if (const DosError closed = file.Close(); closed != kNoError) {
    return Text::Failure(ErrorWords(closed));
  }
  return text;
}

}  // namespace

Result<Exclusions, std::string> ReadExclusions(Host& host, const RunModes& modes) {
  const Conventions& conventions = host.conventions();
  Exclusions exclusions(
      ExclusionRules{conventions.namesIgnoreCase, conventions.IsPathSeparator('\\')});
  for (const std::string& pattern : modes.excludes) {
    if (const PatternFault fault = exclusions.Add(pattern); fault != PatternFault::kNone) {
      return Read::Failure("veskar: --exclude " + EscapedText(pattern) + ": " +
                           std::string(FaultWords(fault)) + "\n");
    }
  }
  for (const std::string& file : modes.excludeFiles) {
    const std::string named = "veskar: --exclude-from " + ShownPath(file);
    const Result<std::string, std::string_view> text = ReadWhole(host, file);
    if (text.failed())
      return Read::Failure(named + ": cannot be read: " + std::string(text.error()) + "\n");
    for (const PatternLine& line : PatternLines(*text)) {
      if (const PatternFault fault = exclusions.Add(line.text); fault != PatternFault::kNone) {
        // The number counts skipped blank and '#' lines too, so it matches what an editor shows.
        return Read::Failure(named + ", line " + std::to_string(line.number) + ": " +
                             std::string(FaultWords(fault)) + ": " + EscapedText(line.text) + "\n");
      }
    }
  }
  return exclusions;
}

// path_ is declared before nameBegin_ and so is set first, which lets nameBegin_ take its size.
ExcludingVisitor::ExcludingVisitor(const Exclusions& exclusions, std::string_view belowTop,
                                   FileVisitor& inner)
    : exclusions_(exclusions), inner_(inner), path_(belowTop), nameBegin_(path_.size()) {}

void ExcludingVisitor::VisitDirectory(const FoundDirectory& directory) {
  // Cuts off the previous subdirectory's name: with "util/" nameBegin_ is 5, so "util/doc" becomes
  // "util/" again before "src" is added.
  path_.resize(nameBegin_);
  path_ += directory.name;
  if (!exclusions_.Excludes(path_)) inner_.VisitDirectory(directory);
}

}  // namespace veskar
