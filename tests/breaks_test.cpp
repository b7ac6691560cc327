// Breaks (SIGINT, SIGTERM, SIGHUP, SIGQUIT) sent to the running program: during the
// cannot-find report's wait, and at random moments of a run over a large directory. Whenever one
// comes, the run either changed nothing or appended the whole text, the time is put back, and
// the run ends with 255. (A break during the append itself: held_signals_test.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <string>

#include "support/area.h"
#include "support/program.h"
#include "support/seed.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

// Why the cases cannot run against a Windows program.
std::string PosixSignalsOnly() {
  return kWindowsProgram ? "POSIX signals; Windows has console control events" : "";
}

// The break ends the cannot-find report's wait.
class BreakDuringReport : public ::testing::TestWithParam<int> {};

TEST_P(BreakDuringReport, EndsTheRunWith255) {
  VESKAR_SKIP_IF(PosixSignalsOnly());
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

TEST(Interrupted, AtRandomMomentsChangesNothingOrAppendsTheWholeText) {
  VESKAR_SKIP_IF(PosixSignalsOnly());
  constexpr int kFiles = 20000;
  constexpr int kTrials = 40;
  Installation veskar;
  veskar.SetTemplate("Added &D, &F files: " + std::string(250, 't'));
  TempDir area;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "F";
    name += std::to_string(i);
    WriteFile(area / name, "");
  }
  const std::string desc = area / "FILE_ID.DIZ";
  const FileState before{"desc\r\n", kDescTime};
  const auto reset = [&] { MakeArea(area.path(), {Description()}); };

  // One run undisturbed gives the text and how long a run takes here.
  reset();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(veskar.Run({area.path()}).exitCode, 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  const FileState appended{ReadFile(desc), before.modified};
  ASSERT_EQ(appended.bytes.size(), before.bytes.size() + 255);

  const std::uint32_t seed = TestSeed();
  // Each moment is a share of an undisturbed run, so a seed gives the same moments of a run
  // again on a slower or faster machine.
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> share(0, 1250);  // in thousandths
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int unchanged = 0, wholeThen255 = 0, finished = 0, beforeHandlers = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    reset();
    RunOptions options;
    options.signal = signals[trial % 3];
    options.signalDelay = std::chrono::microseconds(took.count() * share(random) / 1000);
    const RunResult run = veskar.Run({area.path()}, options);
    const FileState after = StateOf(desc);
    const std::string what = "trial " + std::to_string(trial) + ", seed " + std::to_string(seed) +
                             ", signal " + std::to_string(options.signal) + " after " +
                             std::to_string(options.signalDelay.count()) + " us";
    ASSERT_TRUE(after == before || after == appended) << what;
    EXPECT_EQ(run.out, "") << what;
    if (run.killedBy != 0) {
      // Only before the program has set its handlers, when it has not yet looked at anything.
      EXPECT_EQ(run.killedBy, options.signal) << what;
      EXPECT_EQ(after, before) << what;
      ++beforeHandlers;
    } else if (run.exitCode == 255) {
      ++(after == before ? unchanged : wholeThen255);
    } else {
      EXPECT_EQ(run.exitCode, 0) << what;
      EXPECT_EQ(after, appended) << what;
      ++finished;
    }
  }
  std::cout << "seed " << seed << ", a run takes " << took.count() << " us: " << unchanged
            << " interrupted with nothing changed, " << wholeThen255
            << " interrupted during the append (text whole, then 255), " << finished
            << " finished first, " << beforeHandlers << " ended before the handlers were set\n";
  EXPECT_GT(unchanged + wholeThen255, 0) << "no trial interrupted a run";
}

// A break the caller ignores (nohup, a background job of a script) stays ignored: the
// cannot-find report runs its course.
TEST(Interrupted, InheritedIgnoredHangupStaysIgnored) {
  VESKAR_SKIP_IF(PosixSignalsOnly());
  Installation veskar;  // no template
  TempDir area;
  WriteFile(area / "FILE_ID.DIZ", "d");
  RunOptions options;
  options.beforeExec = [] { signal(SIGHUP, SIG_IGN); };
  options.signalAfter = "Error! Can not find:";
  options.signal = SIGHUP;
  const RunResult run = veskar.Run({area.path()}, options);
  EXPECT_EQ(run.killedBy, 0);
  EXPECT_EQ(run.exitCode, 1);
}

// A break that the caller blocked (a parent that blocks SIGTERM and forgets to unblock it for
// its children) is taken all the same: sent during the cannot-find wait, it ends the run.
TEST(Interrupted, InheritedBlockedBreakIsActedOn) {
  VESKAR_SKIP_IF(PosixSignalsOnly());
  Installation veskar;  // no template
  TempDir area;
  WriteFile(area / "FILE_ID.DIZ", "d");
  RunOptions options;
  options.beforeExec = [] {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
  };
  options.signalAfter = "Error! Can not find:";
  options.signal = SIGTERM;
  const RunResult run = veskar.Run({area.path()}, options);
  EXPECT_EQ(run.killedBy, 0);
  EXPECT_EQ(run.exitCode, 255) << "kept blocked, the break would be dropped at the exit (1)";
  EXPECT_EQ(ReadFile(area / "FILE_ID.DIZ"), "d");
}

}  // namespace
}  // namespace veskar::test
