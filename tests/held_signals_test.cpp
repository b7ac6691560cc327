// Signals while the text is written, in the test process: the host layer holds them until the
// time is back and the file closed, and a break then ends the run with 255.
// The append's window is too short for a signal from outside to hit, so they are raised there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host.h"
#include "run/run_sequence.h"
#include "support/area.h"
#include "support/changing_host.h"
#include "support/program.h"

namespace veskar::test {
namespace {

// A break that comes while held waits for the release, then ends the process with 255.
TEST(Interrupted, BreakWhileHeldWaitsForTheRelease) {
  TempDir dir;
  const std::string marker = dir / "went-on";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    unlink(marker.c_str());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Host& host = NativeHost();
      host.HoldSignals();
      raise(signal);
      const int fd = open(marker.c_str(), O_WRONLY | O_CREAT, 0644);  // still running
      if (fd >= 0) close(fd);
      host.ReleaseSignals();
      _exit(0);  // not reached: the held break ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << sigabbrev_np(signal);
    EXPECT_EQ(access(marker.c_str(), F_OK), 0) << sigabbrev_np(signal);
  }
}

// Every signal that can be held and that ends a process, raised while the text is written: it
// waits until the time is back and the file closed, then ends the run (a break with 255).
TEST(HostileArea, SignalDuringTheAppendWaitsUntilTheTimeIsBack) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area;
  const std::string desc = area / "FILE_ID.DIZ";
  const int breaks[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  const int others[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR};
  std::vector<int> all(std::begin(breaks), std::end(breaks));
  all.insert(all.end(), std::begin(others), std::end(others));
  for (const int sig : all) {
    MakeArea(area.path(), {Description()});
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const struct rlimit noCore {};
      setrlimit(RLIMIT_CORE, &noCore);
      for (const int s : others) signal(s, SIG_DFL);
      ChangingHost host(veskar.program(), When::kBeforeWrite, [sig] { raise(sig); });
      RunVeskar(host, {area.path()});
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const bool isBreak = std::find(std::begin(breaks), std::end(breaks), sig) != std::end(breaks);
    if (isBreak) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << sigabbrev_np(sig);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sigabbrev_np(sig);
    }
    EXPECT_EQ(StateOf(desc), (FileState{"desc\r\nAdded 990815\r\n", kDescTime}))
        << sigabbrev_np(sig);
  }
}

}  // namespace
}  // namespace veskar::test
