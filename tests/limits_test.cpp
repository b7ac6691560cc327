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

// wine's server opens the files for its programs, so it has to see the small tmpfs: an empty
// tmpfs over its socket directory makes the first wine program start a server of its own in
// this mount namespace. Debian's wine names that directory below /tmp (the programs run
// without TMPDIR) in the file "wineserver" of the prefix, the one cmake/wine-run uses;
// upstream wine keeps it in /tmp/.wine-UID.
bool HideWineServer() {
  const char* prefix = std::getenv("VESKAR_WINEPREFIX");
  const std::string nameFile =
      (prefix != nullptr && *prefix != '\0' ? std::string(prefix)
                                            : "/tmp/veskar-wine-" + std::to_string(getuid())) +
      "/wineserver";
  std::string serverDir = "/tmp/.wine-" + std::to_string(getuid());
  if (access(nameFile.c_str(), R_OK) == 0) {
    serverDir = "/tmp/" + ReadFile(nameFile);
  } else if (mkdir(serverDir.c_str(), 0700) != 0 && errno != EEXIST) {
    return false;
  }
  return mount("tmpfs", serverDir.c_str(), "tmpfs", 0, "mode=0700") == 0;
}

// The small tmpfs of the private mounts, with the wine server hidden first for a Windows program.
std::string WithSmallTmpfsFor(const std::string& mountPoint, const char* size,
                              const std::function<std::string()>& body) {
  // One run outside first: it makes the wine prefix (and its "wineserver" file) if the run of
  // tests has not yet.
  if (kWindowsProgram) RunProgram({BuiltProgram(), "--version"});
  return WithSmallTmpfs(mountPoint, std::string("size=") + size, [&]() -> std::string {
    if (kWindowsProgram && !HideWineServer()) {
      return std::string("skip: cannot hide the wine server: ") + std::strerror(errno);
    }
    return body();
  });
}

std::string Summary(const RunResult& run, bool whole) {
  return "exit " + std::to_string(run.exitCode) + ", " + run.out +
         (whole ? "file whole" : "file changed");
}

TEST(Limits, FullDiskLeavesTheDescriptionExactlyAsItWas) {
  Installation veskar;
  veskar.SetTemplate(std::string(200, 'x') + "\r\n");
  TempDir mountPoint;
  const std::string summary = WithSmallTmpfsFor(mountPoint.path(), "64k", [&] {
    const std::string desc = mountPoint / "FILE_ID.DIZ";
    // The first bytes of the text still fit in the description's last page; the rest do not.
    WriteFile(desc, std::string(4096 - 50, 'd'));
    SetModified(desc, HostTime{kDescTime, 500});
    const FileState before = StateOf(desc);
    const std::string filler = mountPoint / "filler";
    std::string page(4096, 'f');
    std::string fill;
    for (;;) {
      fill += page;
      try {
        WriteFile(filler, fill);
      } catch (const std::exception&) {
        break;
      }
    }
    const RunResult run = veskar.Run({mountPoint.path()});
    return Summary(run, StateOf(desc) == before);
  });
  if (summary.rfind("skip:", 0) == 0) GTEST_SKIP() << summary;
  EXPECT_EQ(summary, "exit 101, Runtime error 101 at 0002:0040.\r\nfile whole");
}

TEST(Limits, FileSizeLimitLeavesTheDescriptionExactlyAsItWas) {
  if (kWindowsProgram) GTEST_SKIP() << "POSIX file-size limits (wine does not ignore SIGXFSZ)";
  Installation veskar;
  veskar.SetTemplate(std::string(100, 'x'));
  TempDir area;
  const std::string desc = area / "FILE_ID.DIZ";
  WriteFile(desc, std::string(1000, 'd'));
  SetModified(desc, HostTime{kDescTime, 42});
  const FileState before = StateOf(desc);

  RunOptions options;
  options.beforeExec = [] {
    const struct rlimit limit { 1010, 1010 };
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  const RunResult run = veskar.Run({area.path()}, options);
  EXPECT_EQ(run.killedBy, 0);
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_EQ(run.out, "Runtime error 101 at 0002:0040.\r\n");
  EXPECT_EQ(StateOf(desc), before);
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

class BreakDuringReport : public ::testing::TestWithParam<int> {};

TEST_P(BreakDuringReport, EndsTheRunWith255) {
  if (kWindowsProgram) GTEST_SKIP() << "POSIX signals; Windows has console control events";
  Installation veskar;  // no template: the cannot-find report and its wait
  TempDir area;
  WriteFile(area / "FILE_ID.DIZ", "d");
  RunOptions options;
  options.signalAfter = "Error! Can not find:";
  options.signal = GetParam();
  const RunResult run = veskar.Run({area.path()}, options);
  EXPECT_EQ(run.killedBy, 0);
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(ReadFile(area / "FILE_ID.DIZ"), "d");
}

INSTANTIATE_TEST_SUITE_P(Signals, BreakDuringReport,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace veskar::test
