// The dates a run writes and the time it puts back: the description's exact time, at the host's
// full precision, whatever it is; its access time left alone; dates far outside the stamp
// range clamped to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/area.h"
#include "support/area_fixture.h"
#include "support/case_name.h"
#include "support/private_mounts.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

using test::PrintTo;

TEST_F(EndToEnd, PutsBackTheExactTimeEvenOutsideTheStampRange) {
  for (const HostTime time :
       {HostTime{kDescSeconds + 1, 123456789}, HostTime{UtcSeconds(1975, 6, 1), 987654321},
        HostTime{UtcSeconds(2038, 1, 19, 3, 14, 8), 5},  // past a 32-bit time_t
        HostTime{UtcSeconds(2100, 3, 1), 999999999},
        HostTime{UtcSeconds(2106, 2, 7, 6, 28, 16), 0},  // 2^32 seconds
        HostTime{UtcSeconds(2107, 12, 31, 23, 59, 59), 500},
        HostTime{UtcSeconds(2150, 1, 1, 0, 0, 1), 1}}) {
    SetModified(Desc(), time);
    const RunResult run = veskar.Run({HostPath(area.path())});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ModifiedOf(Desc()), AtHostPrecision(time));
  }
}

TEST_F(EndToEnd, AccessTimeIsLeftAlone) {
  const HostTime accessed{UtcSeconds(1990, 1, 2, 3, 4, 5), 123456789};
  const HostTime modified{kDescSeconds, 987654321};
  SetTimes(Desc(), accessed, modified);
  const RunResult run = veskar.Run({HostPath(area.path())});
  EXPECT_EQ(run.exitCode, 0);
  // Before the test reads the file, which sets the access time itself.
  EXPECT_EQ(AccessedOf(Desc()), accessed);
  EXPECT_EQ(ModifiedOf(Desc()), AtHostPrecision(modified));
  EXPECT_EQ(ReadFile(Desc()), "desc\r\nAdded 990815, 1 files\r\n");
}

// Times far past 2107 (or before 1980), which a tmpfs keeps as given: the description's date
// clamps to 2107-12-31 (or 1980-01-01) like any other, and counts as the newest (or oldest)
// file. On POSIX the exact time is put back as well.
struct FarDateCase {
  const char* name;
  std::int64_t seconds;
  std::string appended;  // "&D &O &W", beside a file of 15 August 1999
  Hosts hosts = Hosts::kBoth;
};

class FarDate : public ::testing::TestWithParam<FarDateCase> {};

TEST_P(FarDate, ClampsToTheStampRange) {
  const FarDateCase& c = GetParam();
  VESKAR_SKIP_IF(ShowsAnotherHost(c.hosts));
  Installation veskar;
  veskar.SetTemplate("&D &O &W");
  TempDir mountPoint;
  const HostTime time{c.seconds, 0};
  const std::string outcome = WithSmallTmpfs(mountPoint.path(), "size=64k", [&] {
    const std::string desc = mountPoint / "FILE_ID.DIZ";
    MakeArea(mountPoint.path(), {Description("d", time), {"A.ZIP", kDescTime, "a"}});
    if (ModifiedOf(desc) != time) return std::string("skip: the tmpfs does not keep the time");
    const RunResult run = veskar.Run({HostPath(mountPoint.path()), "-"});
    const bool putBack = ModifiedOf(desc) == time;
    return "exit " + std::to_string(run.exitCode) + ", " + run.out + ReadFile(desc) +
           (putBack || kWindowsProgram ? "" : ", time not put back");
  });
  VESKAR_SKIP_IF(SkippedIn(outcome));
  EXPECT_EQ(outcome, "exit 0, d" + c.appended);
}

INSTANTIATE_TEST_SUITE_P(
    Times, FarDate,
    ::testing::Values(
        // The last year a Windows file time holds, and the first time past it.
        FarDateCase{"Year30828", 910692730085, "207-12-31 99-08-15 207-12-31"},
        FarDateCase{"PastTheLastFileTime", 910692730086, "207-12-31 99-08-15 207-12-31"},
        // Local years that no longer fit 32 bits once 1900 is added. wine turns POSIX times past
        // the year 60056 into Windows file times that have wrapped round: POSIX only.
        FarDateCase{"Year2Pow31", 67767976233532800, "207-12-31 99-08-15 207-12-31", Hosts::kPosix},
        FarDateCase{"LastLocalYear", 67768036191676799, "207-12-31 99-08-15 207-12-31",
                    Hosts::kPosix},
        FarDateCase{"PastLocalTime", 67768036191676800, "207-12-31 99-08-15 207-12-31",
                    Hosts::kPosix},
        FarDateCase{"YearMinus2Pow31", -67767976233532800, "80-01-01 80-01-01 99-08-15",
                    Hosts::kPosix}),
    CaseName());

}  // namespace
}  // namespace veskar::test
