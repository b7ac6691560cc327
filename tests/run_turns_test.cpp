// The turns of one user's runs, on this build's host in the test process: while one run
// appends to an area, a survey of the same area waits for the end of that run, and one of
// another area does not wait at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/host.h"
#include "support/area.h"

namespace veskar::test {
namespace {

// How long `run` takes.
template <typename F>
std::chrono::steady_clock::duration Timed(F run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::steady_clock::now() - start;
}

// Counts the files of a survey, and holds nothing.
class Counter final : public FileVisitor {
 public:
  void Visit(const FoundFile&) override { ++count; }
  int count = 0;
};

// While one run of ours appends to an area, another run's survey of it waits for the end of
// that run; a survey of another area does not wait at all.
TEST(RunTurns, OnlyRunsOnTheSameAreaWaitForEachOther) {
  struct stat runtime {};
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  const std::string own = xdg != nullptr ? xdg : "/run/user/" + std::to_string(geteuid());
  if (geteuid() != 0 && (stat(own.c_str(), &runtime) != 0 || runtime.st_uid != geteuid())) {
    GTEST_SKIP() << "no runtime directory of this user's own, so no turns";
  }
  TempDir one, two;
  MakeArea(one.path(), {Description()});
  MakeArea(two.path(), {Description()});
  Host& host = NativeHost();
  DosError error = kNoError;
  std::unique_ptr<Directory> appending = host.OpenDirectory(one.path() + "/", error);
  ASSERT_TRUE(appending);
  appending->TakeAppendTurn();

  std::unique_ptr<Directory> other = host.OpenDirectory(two.path() + "/", error);
  ASSERT_TRUE(other);
  Counter otherCount;
  const auto tookOther = Timed([&] { other->ForEachOrdinaryFile(otherCount); });
  EXPECT_EQ(otherCount.count, 1);
  EXPECT_LT(tookOther, std::chrono::seconds(1)) << "a run on another area waited";

  std::unique_ptr<Directory> same = host.OpenDirectory(one.path() + "/", error);
  ASSERT_TRUE(same);
  Counter sameCount;
  std::atomic<bool> done{false};
  std::thread survey([&] {
    same->ForEachOrdinaryFile(sameCount);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const bool doneWhileAppending = done;
  const auto tookAfterTheEnd = Timed([&] {
    appending.reset();  // the run that appended ends
    survey.join();
  });
  EXPECT_FALSE(doneWhileAppending) << "the survey did not wait for the append";
  EXPECT_LT(tookAfterTheEnd, std::chrono::seconds(1)) << "the survey waited past the end";
  EXPECT_EQ(sameCount.count, 1);
}

}  // namespace
}  // namespace veskar::test
