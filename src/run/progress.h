// What a run over a collection shows on a terminal: a line of progress while it walks, replaced
// by a line of counts at the end. Off a terminal it shows nothing of its own, but for the counts
// with --verbose.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace veskar {

// How the areas of a collection ended.
struct AreaCounts {
  std::int64_t appended = 0;  // for a dry run: would have been appended
  std::int64_t alreadyThere = 0;
  std::int64_t failed = 0;
  std::int64_t withoutDescription = 0;
  std::int64_t replaced = 0;         // --replace: the text gave way to this run's
  std::int64_t removed = 0;          // --remove: the text was cut off...
  std::int64_t nothingToRemove = 0;  // ...or there was none
  std::int64_t Done() const {
    return appended + alreadyThere + failed + withoutDescription + replaced + removed +
           nothingToRemove;
  }
  bool operator==(const AreaCounts&) const = default;
};

// "veskar: 12 directories: 9 appended, 1 already there, 1 failed, 1 without a description";
// a dry run says "to append" for what it would have appended. The areas --replace and --remove
// changed, or found nothing to remove in, are named after the appended ones where there are any:
// "2 replaced", "3 removed", "1 with nothing to remove" ("to replace", "to remove").
std::string SummaryText(const AreaCounts& counts, bool dryRun);

// "appended: /srv/files/util/FILE_ID.DIZ" and `lineEnd`, for an area that got its text (`done`
// says how), the path shown as ShownPath shows it.
std::string DoneLine(std::string_view done, std::string_view path, std::string_view lineEnd);

// "veskar: /srv/files/: no FILE_ID.DIZ in any directory", the end of a collection run that found
// no description at all, the path shown as ShownPath shows it.
std::string NoDescriptionLine(std::string_view top);

// "veskar: 9 done, in /srv/files/util/", cut to fit `columns` less one: the path shown as
// ShownPath shows it, its front cut first.
std::string ProgressText(std::int64_t done, std::string_view path, int columns);

class CollectionProgress {
 public:
  // Shows progress only where `shown` (a collection) and standard error is a terminal; with
  // `countsAlways` (--verbose), the counts at the end on standard error wherever that is.
  CollectionProgress(Host& host, bool dryRun, bool shown, bool countsAlways);

  AreaCounts& counts() { return counts_; }

  // The walk is in the area `path` now: the line shows it, at most a few times a second.
  void Entering(std::string_view path);
  // Writes `line` to standard error, the progress line cleared out of its way.
  void ErrorLine(std::string_view line);
  // Clears the progress line before something else is written to the terminal.
  void Clear();
  // The summary in place of the progress line, on a terminal; with `countsAlways`, off one too.
  void Finish();

 private:
  void Show(const std::string& line, std::string_view end);

  Host& host_;
  bool dryRun_;
  bool countsOffTerminal_;
  int columns_;
  AreaCounts counts_;
  std::size_t shownWidth_ = 0;  // what the line on the terminal takes now
  std::int64_t shownAt_ = 0;
  bool shownOnce_ = false;
};

}  // namespace veskar
