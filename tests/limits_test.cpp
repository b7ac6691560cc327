// The program against real limits of the machine: a full disk, a file-size limit, and signals.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "support/area.h"
#include "support/private_mounts.h"
#include "support/program.h"

namespace veskar::test {
namespace {

const std::int64_t kDescTime = UtcSeconds(1999, 8, 15, 14, 30, 0);

// The small tmpfs of the private mounts (a Windows program's wine server hidden as well).
std::string WithSmallTmpfsFor(const std::string& mountPoint, const char* size,
                              const std::function<std::string()>& body) {
  return WithSmallTmpfs(mountPoint, std::string("size=") + size, body);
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

void PrintTo(const FarDateCase& c, std::ostream* os) {
  *os << c.name;
}

class FarDate : public ::testing::TestWithParam<FarDateCase> {};

TEST_P(FarDate, ClampsToTheStampRange) {
  const FarDateCase& c = GetParam();
  if (!RunsOn(c.hosts)) GTEST_SKIP() << "shows what another host has";
  Installation veskar;
  veskar.SetTemplate("&D &O &W");
  TempDir mountPoint;
  const HostTime time{c.seconds, 0};
  const std::string outcome = WithSmallTmpfsFor(mountPoint.path(), "64k", [&] {
    const std::string desc = mountPoint / "FILE_ID.DIZ";
    WriteFile(desc, "d");
    SetModified(desc, time);
    WriteFile(mountPoint / "A.ZIP", "a");
    SetModified(mountPoint / "A.ZIP", HostTime{kDescTime, 0});
    if (ModifiedOf(desc) != time) return std::string("skip: the tmpfs does not keep the time");
    const RunResult run = veskar.Run({HostPath(mountPoint.path()), "-"});
    const bool putBack = ModifiedOf(desc) == time;
    return "exit " + std::to_string(run.exitCode) + ", " + run.out + ReadFile(desc) +
           (putBack || kWindowsProgram ? "" : ", time not put back");
  });
  if (outcome.rfind("skip:", 0) == 0) GTEST_SKIP() << outcome;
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
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar::test
