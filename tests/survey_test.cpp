// The survey of a directory from the files it lists: the description, the first info file, the
// oldest and newest dates and the count.
#include <gtest/gtest.h>

#include <vector>

#include "survey/survey.h"

namespace veskar {
namespace {

constexpr FileStamp Day(int year, int month, int day, int hour = 0) {
  return (static_cast<FileStamp>(((year - 1980) << 9) | (month << 5) | day) << 16) |
         static_cast<FileStamp>(hour << 11);
}

SurveyResult Tally(const std::vector<FoundFile>& files, bool& hasDesc) {
  SurveyTally tally;
  for (const FoundFile& f : files) tally.Visit(f);
  hasDesc = tally.HasDescription();
  return tally.Result("-");
}

TEST(SurveyTally, OnlyTheDescriptionFile) {
  bool hasDesc = false;
  const SurveyResult r = Tally({{"FILE_ID.DIZ", Day(1999, 8, 15), {7, 9}, {1, 0, 7}}}, hasDesc);
  EXPECT_TRUE(hasDesc);
  EXPECT_EQ(r.descStamp, Day(1999, 8, 15));
  EXPECT_EQ(r.descTime, (HostTime{7, 9}));
  EXPECT_EQ(r.descIdentity, (FileIdentity{1, 0, 7}));
  EXPECT_EQ(r.fileCount, 1);
  EXPECT_EQ(r.descDate, "99-08-15");
  EXPECT_EQ(r.oldestDate, "99-08-15");
  EXPECT_EQ(r.newestDate, "99-08-15");
  EXPECT_EQ(r.infoDate, "MISSING");
}

TEST(SurveyTally, FirstMatchesWinAndOldestStartsFromTheFirstFile) {
  bool hasDesc = false;
  const SurveyResult r = Tally(
      {
          {"OLDEST.ZIP", Day(1990, 1, 2), {}, {1, 0, 1}},  // first in order, and the oldest
          {"b.nfo", Day(1995, 5, 5), {}, {1, 0, 2}},       // first info file
          {"FILE_ID.DIZ", Day(1999, 1, 1), {1, 0}, {1, 0, 3}},
          {"a.nfo", Day(2001, 1, 1), {}, {1, 0, 4}},            // newer, but second
          {"file_id.diz", Day(2003, 3, 3), {2, 0}, {1, 0, 5}},  // second description match: ignored
      },
      hasDesc);
  EXPECT_TRUE(hasDesc);
  EXPECT_EQ(r.descDate, "99-01-01");
  EXPECT_EQ(r.descTime, (HostTime{1, 0}));
  EXPECT_EQ(r.descIdentity, (FileIdentity{1, 0, 3}));
  EXPECT_EQ(r.infoDate, "95-05-05");
  EXPECT_EQ(r.oldestDate, "90-01-02");
  EXPECT_EQ(r.newestDate, "103-03-03");
  EXPECT_EQ(r.fileCount, 5);
}

TEST(SurveyTally, SameDayAtOtherHoursGivesThatDay) {
  bool hasDesc = false;
  // Which of two files of one day wins a tie cannot show: only the day's date text is used.
  const SurveyResult r = Tally(
      {{"FILE_ID.DIZ", Day(1996, 3, 1, 23), {}, {}}, {"X", Day(1996, 3, 1, 0), {}, {}}}, hasDesc);
  EXPECT_EQ(r.newestDate, "96-03-01");
  EXPECT_EQ(r.oldestDate, "96-03-01");
}

TEST(SurveyTally, NoFilesLeavesStampZeroAndNoDescription) {
  bool hasDesc = true;
  const SurveyResult r = Tally({}, hasDesc);
  EXPECT_FALSE(hasDesc);
  EXPECT_EQ(r.fileCount, 0);
  EXPECT_EQ(r.oldestDate, "80-00-00");
  EXPECT_EQ(r.newestDate, "80-00-00");
}

TEST(SurveyTally, CountsPast32767) {
  SurveyTally tally;
  for (int i = 0; i < 70000; ++i) tally.Visit({"F", Day(2000, 1, 1), {}, {}});
  EXPECT_EQ(tally.Result("").fileCount, 70000);
}

}  // namespace
}  // namespace veskar
