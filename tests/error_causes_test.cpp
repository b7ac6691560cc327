// The causes an error can carry: each has words of its own and is reported with its number,
// so every comparison, exit code and run-time error report sees only the number.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "platform/dos_error.h"
#include "run/reports.h"

namespace veskar {
namespace {

TEST(ErrorCauses, EachHasWordsOfItsOwnAndTheNumberOfAKnownError) {
  std::set<std::string_view> words;
  for (const DosErrorRow& row : kDosErrors) words.insert(row.words);
  std::set<ErrorCause> causes;
  for (const DosErrorRow& row : kErrorCauses) {
    EXPECT_TRUE(words.insert(row.words).second) << row.name << ": the words of another";
    EXPECT_TRUE(causes.insert(row.number.cause()).second) << row.name << ": the cause of another";
    EXPECT_NE(row.number.cause(), ErrorCause::kNone) << row.name;
    EXPECT_EQ(ErrorWords(row.number), row.words) << row.name;
    // Its number is a known error's, whose own words it does not have.
    bool known = false;
    for (const DosErrorRow& plain : kDosErrors) {
      if (plain.number == row.number) {
        known = true;
        EXPECT_NE(ErrorWords(plain.number), row.words) << row.name;
        EXPECT_EQ(plain.number.cause(), ErrorCause::kNone) << plain.name;
      }
    }
    EXPECT_TRUE(known) << row.name;
  }
}

TEST(ErrorCauses, OnlyTheNumberIsComparedReportedAndTheExitCode) {
  EXPECT_TRUE(kReadOnlyFile == kAccessDenied);
  EXPECT_TRUE(kHardLinkedFile == kNotTheOwner);  // both 5, however they differ in words
  EXPECT_FALSE(kBeingWritten == kAccessDenied);
  EXPECT_TRUE(kBeingWritten == kSharingViolation);
  EXPECT_EQ(kBeingWritten.number(), 32);
  const auto kind = [](DosError error) {
    switch (error) {
      case kAccessDenied:
        return 'a';
      case kSharingViolation:
        return 's';
      default:
        return '-';
    }
  };
  EXPECT_EQ(kind(kSymbolicLinkFile), 'a');
  EXPECT_EQ(kind(kBeingWritten), 's');
  const int exitCode = kDateLocked;
  EXPECT_EQ(exitCode, 5);

  // The classic report is the same whatever the cause; the collection's line names the cause.
  EXPECT_EQ(RunErrorText({kHardLinkedFile, ErrorSite::kDescOpen}),
            "Runtime error 005 at 0002:0010.\r\n");
  EXPECT_EQ(RunErrorText({kBeingWritten, ErrorSite::kDescOpen}),
            "Runtime error 032 at 0002:0010.\r\n");
  EXPECT_EQ(AreaFailureLine("/a/FILE_ID.DIZ", {kHardLinkedFile, ErrorSite::kDescOpen}),
            "veskar: /a/FILE_ID.DIZ: Runtime error 005 at 0002:0010 (a hard link: the file has "
            "more than one name)\n");
  EXPECT_EQ(AreaFailureLine("/a/FILE_ID.DIZ", {kBeingWritten, ErrorSite::kDescOpen}),
            "veskar: /a/FILE_ID.DIZ: Runtime error 032 at 0002:0010 (another program is writing "
            "it)\n");
  // A number alone keeps the number's words.
  EXPECT_EQ(ErrorWords(DosError(5)), "access denied");
  EXPECT_EQ(DosError(5).cause(), ErrorCause::kNone);
}

}  // namespace
}  // namespace veskar
