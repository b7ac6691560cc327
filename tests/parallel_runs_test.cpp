// Several runs on one area at once (overlapping cron jobs, xargs -P): each run's text lands
// whole, none is lost, and the description keeps its time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/area.h"
#include "support/program.h"

namespace veskar::test {
namespace {

// Three loops of runs on one area at once (overlapping cron jobs, xargs -P): every run that
// ends with 0 has its line in the file, whole.
TEST(HostileArea, ParallelRunsAllLandWhole) {
  constexpr int kLoops = 3;
  const int kRuns = TestWrapper().empty() ? 150 : 10;  // valgrind takes a second a run
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area;
  const std::string desc = area / "FILE_ID.DIZ";
  MakeArea(area.path(), {Description()});

  int counts[2];
  ASSERT_EQ(pipe(counts), 0);
  for (int loop = 0; loop < kLoops; ++loop) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int done = 0;
      for (int i = 0; i < kRuns; ++i) done += veskar.Run({area.path()}).exitCode == 0 ? 1 : 0;
      (void)!write(counts[1], &done, sizeof done);
      _exit(0);
    }
  }
  close(counts[1]);
  int succeeded = 0, done = 0;
  while (read(counts[0], &done, sizeof done) == sizeof done) succeeded += done;
  close(counts[0]);
  while (wait(nullptr) > 0) {
  }

  std::string expected = "desc\r\n";
  for (int i = 0; i < succeeded; ++i) expected += "Added 990815\r\n";
  EXPECT_EQ(succeeded, kLoops * kRuns);
  const FileState after = StateOf(desc);
  EXPECT_EQ(after.bytes.size(), expected.size()) << "lines lost or added";
  EXPECT_TRUE(after.bytes == expected) << "a line is not whole";
  EXPECT_EQ(after.modified, kDescTime);
}

}  // namespace
}  // namespace veskar::test
