// The survey of a directory from the files it lists: the description, the first info file, the
// oldest and newest dates and the count, in local time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/scripted_host.h"
#include "survey/survey.h"

namespace veskar::test {
namespace {

using test::PrintTo;

constexpr HostTime Day(int year, int month, int day, int hour = 0) {
  return Utc(year, month, day, hour);
}

// A file as a listing yields it: a regular file of a trusted owner, with no handle kept.
FoundFile File(std::string_view name, const HostTime& modified, const FileIdentity& identity = {}) {
  return FoundFile{name, modified, identity, false, true, nullptr};
}

SurveyResult Tally(const std::vector<FoundFile>& files, bool& hasDesc) {
  ScriptedHost host;
  SurveyTally tally(host);
  for (const FoundFile& f : files) tally.Visit(f);
  hasDesc = tally.HasDescription();
  return tally.Survey("-");
}

TEST(SurveyTally, OnlyTheDescriptionFile) {
  bool hasDesc = false;
  const SurveyResult r =
      Tally({File("FILE_ID.DIZ", {Day(1999, 8, 15).seconds, 9}, {1, 0, 7})}, hasDesc);
  EXPECT_TRUE(hasDesc);
  EXPECT_EQ(r.descStamp, 0x270F0000u);  // 1999-08-15 00:00
  EXPECT_EQ(r.descTime, (HostTime{Day(1999, 8, 15).seconds, 9}));
  EXPECT_EQ(r.description.name, "FILE_ID.DIZ");
  EXPECT_EQ(r.description.identity, (FileIdentity{1, 0, 7}));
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
          File("OLDEST.ZIP", Day(1990, 1, 2), {1, 0, 1}),  // first in order, and the oldest
          File("b.nfo", Day(1995, 5, 5), {1, 0, 2}),       // first info file
          File("FILE_ID.DIZ", Day(1999, 1, 1), {1, 0, 3}),
          File("a.nfo", Day(2001, 1, 1), {1, 0, 4}),        // newer, but second
          File("file_id.diz", Day(2003, 3, 3), {1, 0, 5}),  // second description match: ignored
      },
      hasDesc);
  EXPECT_TRUE(hasDesc);
  EXPECT_EQ(r.descDate, "99-01-01");
  EXPECT_EQ(r.descTime, Day(1999, 1, 1));
  EXPECT_EQ(r.description.identity, (FileIdentity{1, 0, 3}));
  EXPECT_EQ(r.infoDate, "95-05-05");
  EXPECT_EQ(r.oldestDate, "90-01-02");
  EXPECT_EQ(r.newestDate, "103-03-03");
  EXPECT_EQ(r.fileCount, 5);
}

TEST(SurveyTally, SameDayAtOtherHoursGivesThatDay) {
  bool hasDesc = false;
  // Which of two files of one day wins a tie cannot show: only the day's date text is used.
  const SurveyResult r =
      Tally({File("FILE_ID.DIZ", Day(1996, 3, 1, 23)), File("X", Day(1996, 3, 1, 0))}, hasDesc);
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
  ScriptedHost host;
  SurveyTally tally(host);
  for (int i = 0; i < 70000; ++i) tally.Visit(File("F", Day(2000, 1, 1)));
  EXPECT_EQ(tally.Survey("").fileCount, 70000);
}

// Times outside what a stamp holds clamp to its first and last day, whatever their 64 bits.
TEST(SurveyTally, TimesBeyondTheStampsClampToTheirEnds) {
  bool hasDesc = false;
  const SurveyResult r = Tally(
      {
          File("FILE_ID.DIZ", Day(1999, 8, 15)),
          File("A", HostTime{INT64_MAX, 999999999}),
          File("B", HostTime{INT64_MIN, 0}),
          File("C", Day(1970, 1, 1)),
      },
      hasDesc);
  EXPECT_EQ(r.newestDate, "207-12-31");
  EXPECT_EQ(r.oldestDate, "80-01-01");
}

// A zone whose clocks go back at `change` (UTC) from `before` to `after` seconds east of UTC.
struct FallBack {
  const char* name;
  HostTime change;
  std::int64_t before;
  std::int64_t after;
};

// The oldest and newest day by converting every file, with the same strict comparisons: what
// the survey must give, however few files it converts.
std::pair<std::string, std::string> EveryFileConverted(ScriptedHost& host,
                                                       const std::vector<HostTime>& times) {
  DateKey oldestKey = 0, newestKey = 0;
  FileStamp oldest = 0, newest = 0;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const FileStamp stamp = host.LocalStamp(times[i]);
    const DateKey key = ComputeDateKey(UnpackStamp(stamp));
    if (key > newestKey) {
      newestKey = key;
      newest = stamp;
    }
    if (i == 0 || key < oldestKey) {
      oldestKey = key;
      oldest = stamp;
    }
  }
  return {FormatDateText(oldest, "-"), FormatDateText(newest, "-")};
}

class LocalTimeSurvey : public ::testing::TestWithParam<FallBack> {};

// Files around a change where local time goes back over midnight, so that a file later in UTC
// can be a day earlier in local time: in every order, the oldest and newest day are those of
// converting every file, and the far files are not converted.
TEST_P(LocalTimeSurvey, IsExactAcrossAFallBackAndConvertsOnlyTheFilesNearTheEnds) {
  const FallBack& zone = GetParam();
  ScriptedHost host;
  host.utcOffset = [&](const HostTime& t) { return t < zone.change ? zone.before : zone.after; };

  // Every 20 minutes for 30 hours on each side of the change, and a file a week either side.
  std::vector<HostTime> near;
  for (std::int64_t m = -30 * 60; m <= 30 * 60; m += 20) {
    near.push_back(HostTime{zone.change.seconds + m * 60, 0});
  }
  const HostTime weekBefore{zone.change.seconds - 7 * 86400, 0};
  const HostTime weekAfter{zone.change.seconds + 7 * 86400, 0};

  std::vector<std::vector<HostTime>> orders;
  orders.push_back(near);                           // in UTC order
  orders.emplace_back(near.rbegin(), near.rend());  // backwards
  for (std::size_t step : {7u, 11u, 37u}) {         // interleaved
    std::vector<HostTime> order;
    for (std::size_t i = 0; i < near.size(); ++i) order.push_back(near[(i * step) % near.size()]);
    orders.push_back(order);
  }
  for (std::size_t cut = 1; cut < near.size(); cut += 13) {  // a window of them alone
    orders.emplace_back(near.begin() + static_cast<std::ptrdiff_t>(cut / 2),
                        near.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  // A file far before the change, one just after it, then one just before it (and the mirror
  // of that): the last lies between the two before it in UTC, yet may be a day later (or
  // earlier) than both in local time, so it must be converted although the ends are known.
  for (std::int64_t d = 20 * 60; d <= 30 * 3600; d += 20 * 60) {
    const std::int64_t t = zone.change.seconds;
    orders.push_back({{t - 40 * 3600, 0}, {t + d, 0}, {t - d, 0}});
    orders.push_back({{t + 40 * 3600, 0}, {t - d, 0}, {t + d, 0}});
  }
  // The week's ends first, then the rest.
  std::vector<HostTime> spread{weekBefore, weekAfter};
  spread.insert(spread.end(), near.begin(), near.end());
  orders.push_back(spread);

  for (std::size_t o = 0; o < orders.size(); ++o) {
    const std::vector<HostTime>& times = orders[o];
    host.localStampCalls = 0;
    SurveyTally tally(host);
    tally.Visit(File("FILE_ID.DIZ", times.front()));
    for (std::size_t i = 1; i < times.size(); ++i) tally.Visit(File("F", times[i]));
    const int converted = host.localStampCalls;  // while the files were visited
    const SurveyResult r = tally.Survey("-");
    const auto [oldest, newest] = EveryFileConverted(host, times);
    EXPECT_EQ(r.oldestDate, oldest) << "order " << o;
    EXPECT_EQ(r.newestDate, newest) << "order " << o;
    EXPECT_EQ(r.fileCount, static_cast<std::int64_t>(times.size()));
    if (o + 1 == orders.size()) {
      // With the week's ends known at once, every file between is more than 26 hours inside them.
      EXPECT_EQ(converted, 2) << "of " << times.size();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTimeSurvey,
    ::testing::Values(
        // Summer time ends at 00:30, back to 23:30 of the day before.
        FallBack{"AnHourBackAcrossMidnight", Utc(2021, 10, 30, 22, 30), 2 * 3600, 3600},
        // A whole day back, at noon (a zone moving across the date line): the widest there is.
        FallBack{"ADayBackAcrossTheDateLine", Utc(2021, 12, 29, 22), 14 * 3600, -10 * 3600},
        // Already local time, no offset: UTC itself.
        FallBack{"NoChange", Utc(2000, 2, 29, 12), 0, 0}),
    CaseName());

}  // namespace
}  // namespace veskar::test
