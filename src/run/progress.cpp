/*
 * Formats the lines a collection run reports and keeps one progress line on the terminal up to
 * date. The caller changes the tallies through counts(), calls Entering for each area and Finish
 * at the end. Show and Clear share shownWidth_, the columns to be blanked before other text can
 * take the line's place.
 */
#include "run/progress.h"

#include <algorithm>

#include "run/shown_path.h"
#include "survey/survey.h"

namespace veskar {
namespace {

// The progress line is written again at most this often.
constexpr std::int64_t kProgressEveryMs = 200;

bool IsUtf8Continuation(char c) {
  // UTF-8 continuation bytes have the form 10xxxxxx. In "é" (C3 A9) only A9 matches, so Columns
  // counts the character once, by its first byte.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The columns `text` takes on a terminal, counting a UTF-8 character as one.
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (char c : text) columns += IsUtf8Continuation(c) ? 0 : 1;
  return columns;
}

}  // namespace

std::string SummaryText(const AreaCounts& counts, bool dryRun) {
  std::string text = "veskar: " + std::to_string(counts.Done()) +
                     " directories: " + std::to_string(counts.appended) +
                     (dryRun ? " to append, " : " appended, ");
  const auto some = [&](std::int64_t count, const char* done, const char* toDo) {
    // Each part brings its own ", ", so a count of zero leaves no gap in the sentence.
    if (count > 0) text += std::to_string(count) + (dryRun ? toDo : done) + ", ";
  };
  some(counts.replaced, " replaced", " to replace");
  some(counts.removed, " removed", " to remove");
  some(counts.nothingToRemove, " with nothing to remove", " with nothing to remove");
  return text + std::to_string(counts.alreadyThere) + " already there, " +
         std::to_string(counts.failed) + " failed, " + std::to_string(counts.withoutDescription) +
         " without a description";
}

std::string DoneLine(std::string_view done, std::string_view path, std::string_view lineEnd) {
  std::string line(done);
  line += ": ";
  line += ShownPath(path);
  line += lineEnd;
  return line;
}

std::string NoDescriptionLine(std::string_view top) {
  std::string line = "veskar: ";
  line += ShownPath(top);
  line += ": no ";
  line += kDescriptionName;
  line += " in any directory\n";
  return line;
}

std::string ProgressText(std::int64_t done, std::string_view path, int columns) {
  const std::string head = "veskar: " + std::to_string(done) + " done, in ";
  const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
  // Returning here also keeps the subtraction below from wrapping round. With 80 columns and 9
  // areas done, room is 79 and the head takes 19, which leaves 60 characters for the path.
  if (head.size() >= room) return head.substr(0, room);
  // The end of the path, where the area's own name is, in what the head leaves.
  return head + ShownPath(path, room - head.size(), LengthUnit::kCharacter);
}

// Zero columns switch the progress line off for the whole run; the width is asked for once, here,
// and only when `shown`.
CollectionProgress::CollectionProgress(Host& host, bool dryRun, bool shown, bool countsAlways)
    : host_(host),
      dryRun_(dryRun),
      countsOffTerminal_(shown && countsAlways),
      columns_(shown ? host.ErrorTerminalColumns() : 0) {}

void CollectionProgress::Show(const std::string& line, std::string_view end) {
  // Back to the start of the line, and blanks over whatever of the old line is longer.
  std::string text = "\r" + line;
  const std::size_t width = Columns(line);
  if (width < shownWidth_) text.append(shownWidth_ - width, ' ');
  text += end;
  host_.StandardError(text);
  // Without a line end the padding stays on the row, so the larger width is kept: 30 columns over
  // 40 add 10 blanks and leave 40. After a line end the new row is empty.
  shownWidth_ = end.empty() ? std::max(width, shownWidth_) : 0;
}

void CollectionProgress::Entering(std::string_view path) {
  if (columns_ <= 0) return;
  const std::int64_t now = host_.Milliseconds();
  // The first area is shown whatever the clock says. A skipped call leaves shownAt_ alone, so
  // frequent calls cannot put off the next update.
  if (shownOnce_ && now - shownAt_ < kProgressEveryMs) return;
  shownOnce_ = true;
  shownAt_ = now;
  Show(ProgressText(counts_.Done(), path, columns_), "");
}

void CollectionProgress::Clear() {
  if (shownWidth_ == 0) return;
  // The 2 makes room for the carriage returns at both ends: the first goes back to the start of
  // the line, the last leaves the cursor there.
  std::string blank(shownWidth_ + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  host_.StandardError(blank);
  shownWidth_ = 0;
}

void CollectionProgress::ErrorLine(std::string_view line) {
  Clear();
  host_.StandardError(line);
}

void CollectionProgress::Finish() {
  if (columns_ > 0) {
    Show(SummaryText(counts_, dryRun_), "\n");
  } else if (countsOffTerminal_) {
    host_.StandardError(SummaryText(counts_, dryRun_) + "\n");
  }
}

}  // namespace veskar
