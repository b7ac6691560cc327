// The locks between one user's runs, on this build's POSIX host in the test process. Each
// LockFile stands for one run's (its own open of the lock file, as another process would have):
// while one holds an area's exclusive lock, another run's lock on that area waits and then goes
// without, its lock on another area does not wait, and shared locks never wait for each other.
// And where a user's lock file lies: the first place that only that user can reach.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/posix/posix.h"
#include "support/area.h"
#include "support/case_name.h"
#include "support/other_user.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

using test::PrintTo;

// Whether this user has a place for the lock file (root always: /run/veskar is made).
bool HasLockPlace() {
  return posix::LockFile(geteuid()).Available();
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

// --- Where a user's lock file lies --------------------------------------------------------------

void Chown(const std::string& path, uid_t owner) {
  if (lchown(path.c_str(), owner, owner) != 0) {
    throw std::runtime_error("lchown " + path + ": " + std::strerror(errno));
  }
}

// A directory of `owner`'s, of mode `mode`.
void MakeOwnedDir(const std::string& path, uid_t owner, mode_t mode = 0700) {
  MakeDir(path);
  Chown(path, owner);
  if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod " + path);
}

// The places a run of the sysop (kSysop) may be given, below a scratch directory all may search:
// its runtime directories ($RUNTIME_DIRECTORY "runtime", $XDG_RUNTIME_DIR "xdg"), its state
// directory ($XDG_STATE_HOME "state") and its home ($HOME "home"), each the sysop's own, mode 0700.
// A case spoils some of them.
class Places {
 public:
  Places() {
    for (const char* dir : {"runtime", "xdg", "state", "home", "elsewhere"}) {
      MakeOwnedDir(scratch / dir, kSysop);
    }
    env = {"RUNTIME_DIRECTORY=" + (scratch / "runtime"), "XDG_RUNTIME_DIR=" + (scratch / "xdg"),
           "XDG_STATE_HOME=" + (scratch / "state"), "HOME=" + (scratch / "home")};
    MakeOwnedDir(scratch / "sticky", 0, 01777);  // as /tmp
    MakeOwnedDir(scratch / "open", 0, 0777);
  }
  std::string operator/(std::string_view name) const { return scratch / name; }
  // Sets the variable `name` to `value`, or leaves it out where `value` is null.
  void Set(const std::string& name, const char* value) {
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
    if (value != nullptr) env.push_back(name + "=" + value);
  }
  void Set(const std::string& name, const std::string& value) { Set(name, value.c_str()); }

  ReachableDir scratch;
  std::vector<std::string> env;  // the run's whole environment
};

// Where the lock file of a lock may lie, relative to the scratch directory.
const char* const kProbed[] = {
    "runtime",        "xdg",         "state/veskar", "home/.local/state/veskar", "elsewhere",
    "sticky/runtime", "open/runtime"};

// The places (of kProbed) whose lock file holds a lock, joined by ", ".
std::string LockedPlaces(const Places& places) {
  std::string locked;
  for (const char* place : kProbed) {
    const int fd = open((places / place + "/veskar-turns").c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
      locked += (locked.empty() ? "" : ", ") + std::string(place);
    }
    close(fd);
  }
  return locked;
}

// Runs `body` in a child process as `user` (no groups), with the environment `env` alone and
// `cwd` its working directory: what `body` returns, or "error: ..." where the child could not be
// made so.
std::string AsUser(uid_t user, const std::vector<std::string>& env, const std::string& cwd,
                   const std::function<std::string()>& body) {
  int result[2];
  if (pipe(result) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    close(result[0]);
    std::string said = "error: cannot become the user";
    if (clearenv() == 0 && chdir(cwd.c_str()) == 0 && setgroups(0, nullptr) == 0 &&
        setresgid(user, user, user) == 0 && setresuid(user, user, user) == 0) {
      for (const std::string& e : env) putenv(strdup(e.c_str()));
      said = body();
    }
    (void)!write(result[1], said.data(), said.size());
    _exit(0);
  }
  close(result[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(n));
  close(result[0]);
  waitpid(pid, nullptr, 0);
  return said;
}

struct PlaceCase {
  const char* name;
  std::function<void(Places&)> spoil;
  const char* locked;  // the place of kProbed whose lock file the run locks, "" where none
};

class LockPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(LockPlace, IsTheFirstThatOnlyTheUserCanReach) {
  VESKAR_SKIP_IF(NeedsRoot("to make the places of another user"));
  struct stat session {};
  if (getpwuid(kSysop) != nullptr ||
      stat(("/run/user/" + std::to_string(kSysop)).c_str(), &session) == 0) {
    GTEST_SKIP() << "uid " << kSysop << " has an account or a session here";
  }
  const PlaceCase& c = GetParam();
  Places places;
  c.spoil(places);
  const std::string locked = AsUser(kSysop, places.env, places.scratch.path(), [&] {
    posix::LockFile locks(kSysop);
    const bool available = locks.Available();
    const std::unique_ptr<DirectoryLock> lock =
        locks.Lock(FileIdentity{1, 2, 3}, LockKind::kExclusive, 0);
    if (available != (lock != nullptr)) return std::string("error: available and locked differ");
    return LockedPlaces(places);
  });
  EXPECT_EQ(locked, c.locked);
  // What the run made on the way to its lock file (below the state directory or the home) is the
  // user's alone.
  const std::string place = c.locked;
  const std::string base = place.rfind("home/", 0) == 0    ? "home"
                           : place.rfind("state/", 0) == 0 ? "state"
                                                           : "";
  for (std::string made = place; !base.empty() && made != base;
       made = made.substr(0, made.rfind('/'))) {
    struct stat st {};
    ASSERT_EQ(lstat((places / made).c_str(), &st), 0) << made;
    EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == kSysop && (st.st_mode & 07777) == 0700) << made;
  }
}

INSTANTIATE_TEST_SUITE_P(
    OfASysop, LockPlace,
    ::testing::Values(
        PlaceCase{"TheServicesRuntimeDirectoryFirst", [](Places&) {}, "runtime"},
        PlaceCase{"OnlyTheFirstPathOfTheServices",
                  [](Places& p) { p.Set("RUNTIME_DIRECTORY", p / "runtime:" + p / "elsewhere"); },
                  "runtime"},
        PlaceCase{"ARuntimeDirectoryOfAStranger",
                  [](Places& p) { Chown(p / "runtime", kStranger); }, "xdg"},
        PlaceCase{"ARuntimeDirectoryItsGroupMayWrite",
                  [](Places& p) { chmod((p / "runtime").c_str(), 0770); }, "xdg"},
        PlaceCase{"ARuntimeDirectoryThatIsALink",
                  [](Places& p) {
                    RemoveTree(p / "runtime");
                    symlink((p / "elsewhere").c_str(), (p / "runtime").c_str());
                    Chown(p / "runtime", kSysop);
                  },
                  "xdg"},
        PlaceCase{"ARuntimeDirectoryBehindAStrangersLink",
                  [](Places& p) {
                    symlink(p.scratch.path().c_str(), (p / "sticky/link").c_str());
                    Chown(p / "sticky/link", kStranger);
                    p.Set("RUNTIME_DIRECTORY", p / "sticky/link/runtime");
                  },
                  "xdg"},
        PlaceCase{"ARuntimeDirectoryBehindTheUsersOwnLink",
                  [](Places& p) {
                    symlink(p.scratch.path().c_str(), (p / "elsewhere/link").c_str());
                    Chown(p / "elsewhere/link", kSysop);
                    p.Set("RUNTIME_DIRECTORY", p / "elsewhere/link/runtime");
                  },
                  "runtime"},
        PlaceCase{"ARuntimeDirectoryInOneAllMayWrite",
                  [](Places& p) {
                    MakeOwnedDir(p / "open/runtime", kSysop);
                    p.Set("RUNTIME_DIRECTORY", p / "open/runtime");
                  },
                  "xdg"},
        PlaceCase{"ARuntimeDirectoryInAStickyOne",
                  [](Places& p) {
                    MakeOwnedDir(p / "sticky/runtime", kSysop);
                    p.Set("RUNTIME_DIRECTORY", p / "sticky/runtime");
                  },
                  "sticky/runtime"},
        PlaceCase{"ALockFileThatIsALink",
                  [](Places& p) {
                    WriteFile(p / "elsewhere/veskar-turns", "");
                    Chown(p / "elsewhere/veskar-turns", kSysop);
                    symlink((p / "elsewhere/veskar-turns").c_str(),
                            (p / "runtime/veskar-turns").c_str());
                    Chown(p / "runtime/veskar-turns", kSysop);
                  },
                  "xdg"},
        PlaceCase{"ALockFileThatIsAFifo",
                  [](Places& p) {
                    mkfifo((p / "runtime/veskar-turns").c_str(), 0600);
                    Chown(p / "runtime/veskar-turns", kSysop);
                  },
                  "xdg"},
        PlaceCase{"ALockFileThatIsADirectory",
                  [](Places& p) { MakeOwnedDir(p / "runtime/veskar-turns", kSysop); }, "xdg"},
        PlaceCase{"ALockFileOfAStranger",
                  [](Places& p) {
                    WriteFile(p / "runtime/veskar-turns", "");
                    Chown(p / "runtime/veskar-turns", kStranger);
                    chmod((p / "runtime/veskar-turns").c_str(), 0666);
                  },
                  "xdg"},
        PlaceCase{"ALockFileWithASecondName",
                  [](Places& p) {
                    WriteFile(p / "runtime/veskar-turns", "");
                    Chown(p / "runtime/veskar-turns", kSysop);
                    link((p / "runtime/veskar-turns").c_str(), (p / "runtime/other").c_str());
                  },
                  "xdg"},
        PlaceCase{"RelativeRuntimeDirectories",
                  [](Places& p) {
                    p.Set("RUNTIME_DIRECTORY", "runtime");
                    p.Set("XDG_RUNTIME_DIR", "xdg");
                  },
                  "state/veskar"},
        PlaceCase{"NoRuntimeDirectory",
                  [](Places& p) {
                    p.Set("RUNTIME_DIRECTORY", nullptr);
                    p.Set("XDG_RUNTIME_DIR", nullptr);
                  },
                  "state/veskar"},
        PlaceCase{"AStrangersDirectoryInTheStateDirectory",
                  [](Places& p) {
                    p.Set("RUNTIME_DIRECTORY", nullptr);
                    p.Set("XDG_RUNTIME_DIR", nullptr);
                    MakeOwnedDir(p / "state/veskar", kStranger, 0777);
                  },
                  "home/.local/state/veskar"},
        PlaceCase{"NoStateDirectory",
                  [](Places& p) {
                    p.Set("RUNTIME_DIRECTORY", nullptr);
                    p.Set("XDG_RUNTIME_DIR", nullptr);
                    p.Set("XDG_STATE_HOME", nullptr);
                  },
                  "home/.local/state/veskar"},
        PlaceCase{"AHomeWithADirectoryOthersMayWrite",
                  [](Places& p) {
                    p.Set("RUNTIME_DIRECTORY", nullptr);
                    p.Set("XDG_RUNTIME_DIR", nullptr);
                    p.Set("XDG_STATE_HOME", nullptr);
                    MakeOwnedDir(p / "home/.local", kSysop, 0777);
                  },
                  ""},
        PlaceCase{"NoPlaceAtAll", [](Places& p) { p.env.clear(); }, ""}),
    CaseName());

}  // namespace
}  // namespace veskar::test
