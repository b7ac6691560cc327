// The locks between one user's runs, on this build's POSIX host in the test process. Each
// LockFile stands for one run's (its own open of the lock file, as another process would have):
// while one holds an area's exclusive lock, another run's lock on that area waits and then goes
// without, its lock on another area does not wait, and shared locks never wait for each other.
#include <dirent.h>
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
#include "platform/posix/posix.h"
#include "support/area.h"
#include "support/case_name.h"

namespace veskar::test {
namespace {

using test::PrintTo;

// Whether this user has a place for the lock file (root always: /run/veskar is made).
bool HasLockPlace() {
  if (geteuid() == 0) return true;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  const std::string own = xdg != nullptr ? xdg : "/run/user/" + std::to_string(geteuid());
  struct stat runtime {};
  return stat(own.c_str(), &runtime) == 0 && runtime.st_uid == geteuid();
}

FileIdentity IdentityOfDirectory(const std::string& path) {
  Result<std::unique_ptr<Directory>> dir = NativeHost().OpenDirectory(path + "/");
  EXPECT_TRUE(dir.ok()) << path;
  return dir.ok() ? (*dir)->Identity() : FileIdentity{};
}

// How many descriptors this process has open.
int OpenDescriptors() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  while (const struct dirent* entry = readdir(fds)) count += entry->d_name[0] != '.';
  closedir(fds);
  return count;
}

struct LockCase {
  const char* name;
  LockKind held;    // what one run holds
  LockKind wanted;  // what another asks for
  bool sameArea;
  bool waits;  // the other run's lock is refused while the first is held
};

class RunLocks : public ::testing::TestWithParam<LockCase> {};

TEST_P(RunLocks, OnlyAnExclusiveLockOnTheSameAreaIsWaitedFor) {
  if (!HasLockPlace()) GTEST_SKIP() << "no runtime directory of this user's own, so no locks";
  const LockCase& c = GetParam();
  TempDir one, two;
  const FileIdentity first = IdentityOfDirectory(one.path());
  const FileIdentity other = c.sameArea ? first : IdentityOfDirectory(two.path());
  posix::LockFile holding(geteuid()), asking(geteuid());

  std::unique_ptr<DirectoryLock> held = holding.Lock(first, c.held, 0);
  ASSERT_TRUE(held) << "the first run's lock";
  EXPECT_EQ(asking.Lock(other, c.wanted, 0) == nullptr, c.waits);
  held.reset();  // the first run ends
  EXPECT_TRUE(asking.Lock(other, c.wanted, 0)) << "refused once the first run was done";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RunLocks,
    ::testing::Values(
        LockCase{"AppendThenSurveyOfTheArea", LockKind::kExclusive, LockKind::kShared, true, true},
        LockCase{"AppendThenAppendToTheArea", LockKind::kExclusive, LockKind::kExclusive, true,
                 true},
        LockCase{"SurveyThenAppendToTheArea", LockKind::kShared, LockKind::kExclusive, true, true},
        LockCase{"SurveyThenSurveyOfTheArea", LockKind::kShared, LockKind::kShared, true, false},
        LockCase{"AppendThenSurveyOfAnother", LockKind::kExclusive, LockKind::kShared, false,
                 false},
        LockCase{"AppendThenAppendToAnother", LockKind::kExclusive, LockKind::kExclusive, false,
                 false}),
    CaseName());

// A lock that another run holds is waited for as long as the patience lasts, then gone without;
// one that is released meanwhile is taken.
TEST(RunLocks, AreWaitedForAsLongAsThePatienceLasts) {
  if (!HasLockPlace()) GTEST_SKIP() << "no runtime directory of this user's own, so no locks";
  TempDir area;
  const FileIdentity dir = IdentityOfDirectory(area.path());
  posix::LockFile holding(geteuid()), asking(geteuid());
  std::unique_ptr<DirectoryLock> held = holding.Lock(dir, LockKind::kExclusive, 0);
  ASSERT_TRUE(held);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(asking.Lock(dir, LockKind::kShared, 50));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

  std::atomic<bool> asked{false};
  std::unique_ptr<DirectoryLock> got;
  std::thread survey([&] {
    asked = true;
    got = asking.Lock(dir, LockKind::kShared, 600'000);
  });
  while (!asked) std::this_thread::yield();
  held.reset();
  survey.join();
  EXPECT_TRUE(got) << "the lock was not taken once it was released";
}

// The host's own lock keeps other runs out, and its lock file is opened once for the whole run.
TEST(RunLocks, TheHostOpensOneLockFileForTheRun) {
  if (!HasLockPlace()) GTEST_SKIP() << "no runtime directory of this user's own, so no locks";
  TempDir one, two;
  Host& host = NativeHost();
  Result<std::unique_ptr<Directory>> first = host.OpenDirectory(one.path() + "/");
  Result<std::unique_ptr<Directory>> second = host.OpenDirectory(two.path() + "/");
  ASSERT_TRUE(first.ok() && second.ok());
  posix::LockFile other(geteuid());

  std::unique_ptr<DirectoryLock> lock = host.LockDirectory(**first, LockKind::kExclusive);
  ASSERT_TRUE(lock);
  EXPECT_FALSE(other.Lock((*first)->Identity(), LockKind::kShared, 0));
  lock.reset();
  EXPECT_TRUE(other.Lock((*first)->Identity(), LockKind::kShared, 0));

  const int before = OpenDescriptors();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(host.LockDirectory(**first, LockKind::kShared));
    EXPECT_TRUE(host.LockDirectory(**second, LockKind::kExclusive));
  }
  EXPECT_EQ(OpenDescriptors(), before) << "a lock left a descriptor open, or opened one";
}

// A run's lock file is opened at its first lock and kept: one descriptor, however many areas.
TEST(RunLocks, OneDescriptorForEveryLockOfARun) {
  if (!HasLockPlace()) GTEST_SKIP() << "no runtime directory of this user's own, so no locks";
  TempDir one, two;
  const FileIdentity first = IdentityOfDirectory(one.path());
  const FileIdentity second = IdentityOfDirectory(two.path());
  const int before = OpenDescriptors();
  {
    posix::LockFile locks(geteuid());
    EXPECT_EQ(OpenDescriptors(), before) << "opened before the first lock";
    for (int i = 0; i < 3; ++i) {
      const std::unique_ptr<DirectoryLock> survey = locks.Lock(first, LockKind::kShared, 0);
      EXPECT_TRUE(survey);
      EXPECT_TRUE(locks.Lock(second, LockKind::kExclusive, 0));
      EXPECT_EQ(OpenDescriptors(), before + 1);
    }
  }
  EXPECT_EQ(OpenDescriptors(), before) << "the lock file stayed open";
}

}  // namespace
}  // namespace veskar::test
