// The texts of a run with options: the error lines, the dry run's records, progress and summary.
#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <utility>

#include "platform/dos_error.h"
#include "run/dry_run_record.h"
#include "run/progress.h"
#include "run/reports.h"
#include "run/shown_path.h"

namespace veskar {
namespace {

TEST(AreaFailureLine, NamesThePathTheReportAndTheErrorInWords) {
  EXPECT_EQ(
      AreaFailureLine("/srv/files/util/FILE_ID.DIZ", {kAccessDenied, ErrorSite::kDescOpen}),
      "veskar: /srv/files/util/FILE_ID.DIZ: Runtime error 005 at 0002:0010 (access denied)\n");
  EXPECT_EQ(AreaFailureLine("C:\\FILES\\NEW\\", {kPathNotFound, ErrorSite::kAreaOpen}),
            "veskar: C:\\FILES\\NEW\\: Runtime error 003 at 0003:0010 (path not found)\n");
  EXPECT_EQ(AreaFailureLine("/a/file_id.diz", {kDiskFull, ErrorSite::kDescWrite}),
            "veskar: /a/file_id.diz: Runtime error 101 at 0002:0040 (disk full)\n");
}

// Every named error has words of its own, the lookup gives them, and a number of no known
// meaning reads as a general failure.
TEST(ErrorWords, EveryNamedErrorHasItsOwnWords) {
  std::set<DosError> numbers;
  std::set<std::string_view> words;
  for (const DosErrorRow& row : kDosErrors) {
    EXPECT_TRUE(numbers.insert(row.number).second) << row.name << ": its number twice";
    EXPECT_TRUE(words.insert(row.words).second) << row.name << ": the words of another";
    EXPECT_FALSE(row.words.empty()) << row.name;
    EXPECT_EQ(row.name.substr(0, 1), "k") << row.name;
    EXPECT_NE(row.number, kNoError) << row.name;
    EXPECT_EQ(ErrorWords(row.number), row.words) << row.name;
  }
  EXPECT_EQ(ErrorWords(kAccessDenied), "access denied");
  EXPECT_EQ(ErrorWords(kDiskFull), "disk full");
  for (const DosError unknown : {7, 99, 149, 163, 255, -1}) {
    EXPECT_EQ(numbers.count(unknown), 0u) << unknown;
    EXPECT_EQ(ErrorWords(unknown), "general failure") << unknown;
  }
  // A number in words that no row names: one the tool does not report, or a row missing.
  for (int error = 0; error <= 1000; ++error) {
    EXPECT_TRUE(ErrorWords(error) == ErrorWords(kGeneralFailure) || numbers.count(error) == 1)
        << error << " has words and no row";
  }
}

TEST(AreaFailureLine, ShowsThePathEscapedAndItsEndWhenLong) {
  EXPECT_EQ(
      AreaFailureLine("/srv/b\r\x1b[2K\xc2\x9b/FILE_ID.DIZ", {kAccessDenied, ErrorSite::kDescOpen}),
      "veskar: /srv/b\\r\\e[2K\\xc2\\x9b/FILE_ID.DIZ: Runtime error 005 at 0002:0010 (access "
      "denied)\n");
  const std::string deep = std::string(10000, 'd') + "/FILE_ID.DIZ";
  EXPECT_EQ(AreaFailureLine(deep, {kAccessDenied, ErrorSite::kDescOpen}),
            "veskar: ..." + deep.substr(deep.size() - (kShownPathLimit - 3)) +
                ": Runtime error 005 at 0002:0010 (access denied)\n");
}

// The words of the numbers a run meets most, as its lines show them; a number of no known
// meaning is a general failure.
TEST(ErrorWords, TheCommonNumbersInTheirWords) {
  const std::pair<DosError, std::string_view> cases[] = {
      {kFileNotFound, "file not found"},
      {kPathNotFound, "path not found"},
      {kTooManyOpenFiles, "too many open files"},
      {kAccessDenied, "access denied"},
      {kInvalidHandle, "invalid handle"},
      {kSharingViolation, "sharing violation"},
      {kReadPastEnd, "read past the end"},
      {kDiskFull, "disk full"},
      {kWriteProtected, "write-protected"},
      {kDriveNotReady, "drive not ready"},
      {kUnknownMedia, "unknown media type"},
      {kWriteFault, "write fault"},
      {kReadFault, "read fault"},
      {kGeneralFailure, "general failure"},
      {99, "general failure"},
  };
  for (const auto& [error, words] : cases) EXPECT_EQ(ErrorWords(error), words) << error;
}

TEST(DryRunRecord, LengthsFirstSoThatAnyPathAndTextCanBeRead) {
  EXPECT_EQ(DryRunRecord("/srv/util/FILE_ID.DIZ", "Added 99-08-15\r\n", "\n"),
            "21 16 /srv/util/FILE_ID.DIZ\nAdded 99-08-15\r\n\n");
  EXPECT_EQ(DryRunRecord("/a\nb/FILE_ID.DIZ", "", "\r\n"), "16 0 /a\nb/FILE_ID.DIZ\r\n\r\n");
}

TEST(Summary, CountsEachWayAnAreaEnded) {
  EXPECT_EQ(SummaryText(AreaCounts{9, 3, 1, 2}, false),
            "veskar: 15 directories: 9 appended, 3 already there, 1 failed, 2 without a "
            "description");
  EXPECT_EQ(SummaryText(AreaCounts{9, 0, 0, 0}, true),
            "veskar: 9 directories: 9 to append, 0 already there, 0 failed, 0 without a "
            "description");
  // What --replace and --remove did, named where there is some.
  AreaCounts counts{1, 4, 0, 0};
  counts.replaced = 2;
  EXPECT_EQ(SummaryText(counts, false),
            "veskar: 7 directories: 1 appended, 2 replaced, 4 already there, 0 failed, 0 without "
            "a description");
  EXPECT_EQ(SummaryText(counts, true),
            "veskar: 7 directories: 1 to append, 2 to replace, 4 already there, 0 failed, 0 "
            "without a description");
  AreaCounts removal{0, 0, 1, 0};
  removal.removed = 5;
  removal.nothingToRemove = 3;
  EXPECT_EQ(SummaryText(removal, false),
            "veskar: 9 directories: 0 appended, 5 removed, 3 with nothing to remove, 0 already "
            "there, 1 failed, 0 without a description");
}

TEST(ProgressText, FitsTheTerminalKeepingTheEndOfThePath) {
  EXPECT_EQ(ProgressText(12, "/srv/files/util/", 80), "veskar: 12 done, in /srv/files/util/");
  // 29 columns: 28 for the text, of which the head takes 20 and "..." 3, leaving 5.
  EXPECT_EQ(ProgressText(12, "/srv/files/util/", 29), "veskar: 12 done, in ...util/");
  // A character of several bytes is kept whole or not at all, and so is an escape: the path is
  // shown as a failure line shows it, control characters and C1 controls as escapes.
  EXPECT_EQ(ProgressText(1, "/x/\xc3\xa9t\xc3\xa9\n/", 29),
            "veskar: 1 done, in /x/\xc3\xa9t\xc3\xa9\\n/");
  EXPECT_EQ(ProgressText(1, "/x/\xc3\xa9t\xc3\xa9\n/", 28), "veskar: 1 done, in ...t\xc3\xa9\\n/");
  EXPECT_EQ(ProgressText(1, "/x/\xc3\xa9t\xc3\xa9\n/", 26), "veskar: 1 done, in ...\\n/");
  EXPECT_EQ(ProgressText(1, "/x/\xc3\xa9t\xc3\xa9\n/", 25), "veskar: 1 done, in .../");
  EXPECT_EQ(ProgressText(1, "/x/\xc2\x9b\x9b\x1b/", 80),
            "veskar: 1 done, in /x/\\xc2\\x9b\\x9b\\e/");
  EXPECT_EQ(ProgressText(1, "/srv/", 10), "veskar: 1");
  for (int columns : {1, 20, 40, 100}) {
    EXPECT_LE(ProgressText(123456, std::string(300, 'n'), columns).size(),
              static_cast<std::size_t>(std::max(columns - 1, 0)));
  }
}

}  // namespace
}  // namespace veskar
