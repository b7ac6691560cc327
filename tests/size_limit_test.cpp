// A file-size limit (RLIMIT_FSIZE) with SIGXFSZ at its default: the write fails with EFBIG
// instead of killing the process, the run ends as on a full disk, and the description keeps its
// bytes and time. (A description past 4 GiB under a limit: large_description_test.)
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/area.h"
#include "support/case_name.h"
#include "support/other_user.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

using test::PrintTo;

// Why the cases cannot run against a Windows program.
std::string PosixLimitsOnly() {
  return kWindowsProgram ? "POSIX file-size limits (wine does not ignore SIGXFSZ)" : "";
}

const std::string kFull101 =
    "exit 101, signal 0, out [Runtime error 101 at 0002:0040.\r\n], err [], file whole";
const std::string kDone = "exit 0, signal 0, out [], err [], text appended";

// A description of 1000 bytes, a text of 100, and a limit `overSize` bytes above the file's
// size: the text is appended whole or the file cut back to its former size.
struct SizeLimitCase {
  const char* name;
  rlim_t overSize;  // the limit less the file's size
  std::string expected;
};

class FileSizeLimit : public ::testing::TestWithParam<SizeLimitCase> {};

TEST_P(FileSizeLimit, FailsWithDiskFullOrAppendsWhole) {
  VESKAR_SKIP_IF(PosixLimitsOnly());
  Installation veskar;
  const std::string text(100, 't');
  veskar.SetTemplate(text);
  TempDir area;
  const std::string desc = area / "FILE_ID.DIZ";
  MakeArea(area.path(), {Description(std::string(1000, 'd'))});
  const FileState before = StateOf(desc);

  RunOptions options;
  const rlim_t limit = 1000 + GetParam().overSize;
  options.beforeExec = [limit] {
    const struct rlimit l { limit, limit };
    setrlimit(RLIMIT_FSIZE, &l);
  };
  const RunResult run = veskar.Run({area.path()}, options);
  EXPECT_EQ(Outcome(run, StateOf(desc), before, text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSizeLimit,
                         ::testing::Values(SizeLimitCase{"AtTheFileSize", 0, kFull101},
                                           SizeLimitCase{"OneByteAbove", 1, kFull101},
                                           SizeLimitCase{"TenBytesAbove", 10, kFull101},
                                           SizeLimitCase{"OneByteShortOfTheText", 99, kFull101},
                                           SizeLimitCase{"JustEnough", 100, kDone}),
                         CaseName());

// A user who may write the description but does not own it, under a file-size limit: only the
// owner could put the date back, so the run writes nothing at all (before it would come to a
// write that stores nothing, or to a cut, which would make the file new), and it keeps its date.
TEST(HostileArea, WriteThatStoresNothingLeavesAForeignFilesDateAlone) {
  VESKAR_SKIP_IF(PosixLimitsOnly());
  VESKAR_SKIP_IF(NeedsRoot("to run as another user"));
  VESKAR_SKIP_IF(TestWrapper().empty() ? "" : "the wrapper's own files would meet the size limit");
  const ReachableDir scratch;
  Installation veskar("veskar", scratch.path());
  veskar.SetTemplate("Added &D\r\n");
  ASSERT_EQ(chmod(veskar.ProgramDir().c_str(), 0755), 0);
  TempDir area(scratch.path());
  ASSERT_EQ(chmod(area.path().c_str(), 0755), 0);
  const std::string desc = area / "FILE_ID.DIZ";
  MakeArea(area.path(), {Description()});
  ASSERT_EQ(chmod(desc.c_str(), 0666), 0);
  const FileState before = StateOf(desc);
  RunOptions options;
  options.beforeExec = [] {
    const struct rlimit limit { 6, 6 };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  };
  options.user = kStranger;
  const RunResult run = veskar.Run({area.path()}, options);
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out, "Runtime error 005 at 0002:0010.\r\n");
  EXPECT_EQ(StateOf(desc), before);
}

}  // namespace
}  // namespace veskar::test
