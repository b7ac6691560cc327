// What an uploader can try on a root run over the areas it fills, each as the uploader would
// make it: locks of their own on the area and where root's lock file would lie, links that loop
// or lead into root's files, an upload still being written, a reader's lease, an exchange with a
// FIFO and names a stranger can change while /proc is hidden, a name in other letter case in a
// sticky area, a very deep directory, and the directory argument where openat2 is refused. (A
// description deleted and made again between the survey and the append: between_steps_test.) Cases
// that need root (another user's files) or a private mount namespace skip, saying why.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/area.h"
#include "support/case_name.h"
#include "support/other_user.h"
#include "support/private_mounts.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

using test::PrintTo;

const std::string kText = "Added 990815\r\n";

// A run that waited for another's lock waits 5 seconds; one that did not takes no longer than a
// plain run, give or take this much.
constexpr auto kNoWait = std::chrono::seconds(2);

// The description (kDescBytes, of kDescTime) under the name `path`.
void PutDescription(const std::string& path) {
  WriteFile(path, kDescBytes);
  SetModified(path, kDescTime);
}

void Chown(const std::string& path, uid_t owner) {
  if (lchown(path.c_str(), owner, owner) != 0) {
    throw std::runtime_error("lchown " + path + ": " + std::strerror(errno));
  }
}

// In a child process: from now on the uploader (kStranger), with no groups. False where that fails.
bool BecomeStranger() {
  return setgroups(0, nullptr) == 0 && setresgid(kStranger, kStranger, kStranger) == 0 &&
         setresuid(kStranger, kStranger, kStranger) == 0;
}

// Another process that does `first`, then waits for Finish to do `then` and end. What it holds
// (open files, locks) it keeps meanwhile. Killed if it is still there when the object goes.
class OtherProcess {
 public:
  explicit OtherProcess(
      const std::function<bool()>& first, const std::function<bool()>& then = [] { return true; }) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      const char ok = first() ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      char c = 0;
      if (read(go[0], &c, 1) != 1) _exit(0);
      _exit(then() ? 0 : 1);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char ok = 'n';
    const bool got = read(ready[0], &ok, 1) == 1;
    close(ready[0]);
    ready_ = got && ok == 'y';
  }
  ~OtherProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (go_ >= 0) close(go_);
  }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;

  // Whether `first` did what it was to do.
  bool ready() const { return ready_; }

  // Lets it do `then`, and waits for its end: whether `then` succeeded.
  bool Finish() {
    const char c = 'g';
    (void)!write(go_, &c, 1);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool ready_ = false;
};

// How long `run` takes.
template <typename F>
std::chrono::steady_clock::duration Timed(F run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::steady_clock::now() - start;
}

// How long a plain run of `veskar` takes here, on an area of its own (under valgrind a second).
std::chrono::steady_clock::duration PlainRun(const Installation& veskar) {
  TempDir area;
  MakeArea(area.path(), {Description()});
  return Timed([&] { veskar.Run({area.path()}); });
}

// --- Locks: what the uploader locks is nothing a run waits for. -------------------------------

struct LockCase {
  const char* name;
  bool area;
  bool description;
};

class StrangersLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(StrangersLock, KeepsNoRunWaitingAndTheRunAppends) {
  VESKAR_SKIP_IF(NeedsRoot("to lock as another user"));
  const LockCase& c = GetParam();
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area;
  const std::string desc = area / "FILE_ID.DIZ";
  PutDescription(desc);
  // Anyone who may read the area and its description may lock them: the uploader opens them
  // (here root does, as a 0700 $TMPDIR may keep the uploader out) and locks them as itself.
  OtherProcess locker([&] {
    const int dirFd = open(area.path().c_str(), O_RDONLY | O_DIRECTORY);
    const int descFd = open(desc.c_str(), O_RDONLY);
    if (dirFd < 0 || descFd < 0 || !BecomeStranger()) return false;
    return (!c.area || flock(dirFd, LOCK_EX) == 0) &&
           (!c.description || flock(descFd, LOCK_EX) == 0);
  });
  ASSERT_TRUE(locker.ready());

  RunResult run;
  const auto took = Timed([&] { run = veskar.Run({area.path()}); });
  EXPECT_LT(took, PlainRun(veskar) + kNoWait) << "the run waited for the uploader's lock";
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(StateOf(desc), (FileState{std::string(kDescBytes) + kText, kDescTime}));
}

INSTANTIATE_TEST_SUITE_P(OnTheArea, StrangersLock,
                         ::testing::Values(LockCase{"Directory", true, false},
                                           LockCase{"Description", false, true},
                                           LockCase{"Both", true, true}),
                         CaseName());

// Where root's lock file would be, an uploader has made a place of their own (on a /run of a
// private mount namespace): a directory of theirs, a link to one, a world-writable one, each with
// a lock file of theirs that they keep locked whole. The run does not use it: it does not wait,
// and takes its locks in the next place (here the state directory it is given).
struct LockPlaceCase {
  const char* name;
  bool link;       // /run/veskar a link to the uploader's directory
  uid_t dirOwner;  // else the directory itself
  mode_t dirMode;
};

class StrangersLockPlace : public ::testing::TestWithParam<LockPlaceCase> {};

TEST_P(StrangersLockPlace, IsNotUsedForTheLocks) {
  VESKAR_SKIP_IF(NeedsRoot("whose lock file lies under /run"));
  const LockPlaceCase& c = GetParam();
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area, theirs, state;
  const std::string desc = area / "FILE_ID.DIZ";
  PutDescription(desc);
  const auto plain = PlainRun(veskar);  // with root's own lock file
  RunOptions options;
  options.env = {"XDG_STATE_HOME=" + state.path()};
  const std::string outcome = WithSmallTmpfs("/run", "size=64k", [&]() -> std::string {
    const std::string place = c.link ? theirs.path() : "/run/veskar";
    if (c.link && symlink(theirs.path().c_str(), "/run/veskar") != 0) return "error: symlink";
    if (!c.link && mkdir(place.c_str(), 0700) != 0) return "error: mkdir";
    const std::string lockFile = place + "/veskar-turns";
    WriteFile(lockFile, "");
    if (chown(place.c_str(), c.dirOwner, c.dirOwner) != 0 || chmod(place.c_str(), c.dirMode) != 0 ||
        chown(lockFile.c_str(), kStranger, kStranger) != 0 || chmod(lockFile.c_str(), 0666) != 0) {
      return "error: the uploader's place";
    }
    OtherProcess locker([&] {
      const int fd = open(lockFile.c_str(), O_RDWR);
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      return fd >= 0 && BecomeStranger() && fcntl(fd, F_OFD_SETLK, &whole) == 0;
    });
    if (!locker.ready()) return "error: the uploader's lock";
    RunResult run;
    const auto took = Timed([&] { run = veskar.Run({area.path()}, options); });
    std::string report;
    if (took >= plain + kNoWait) report += "the run waited; ";
    if (run.exitCode != 0) report += "exit " + std::to_string(run.exitCode) + "; ";
    if (!run.err.empty()) report += "err [" + run.err + "]; ";
    struct stat own {};
    if (lstat((state / "veskar/veskar-turns").c_str(), &own) != 0 || !S_ISREG(own.st_mode))
      report += "no lock file in the next place; ";
    return report.empty() ? "ok" : report;
  });
  VESKAR_SKIP_IF(SkippedIn(outcome));
  EXPECT_EQ(outcome, "ok");
  EXPECT_EQ(StateOf(desc), (FileState{std::string(kDescBytes) + kText, kDescTime}));
}

INSTANTIATE_TEST_SUITE_P(
    UnderRun, StrangersLockPlace,
    ::testing::Values(LockPlaceCase{"TheirDirectory", false, kStranger, 0755},
                      LockPlaceCase{"ALinkToTheirDirectory", true, kStranger, 0755},
                      LockPlaceCase{"AWorldWritableDirectory", false, 0, 0777}),
    CaseName());

// --- Links: an uploader's link in the area is no file at all. ----------------------------------

// 3,000 names of one link whose 4 KiB target loops through itself (each costs the kernel some
// 65,000 names to give up on), and a link to a file inside a directory only root may enter: none
// is counted, none gives a date, and the run takes no longer than a plain one.
TEST(StrangersLinks, AreNeitherCountedNorDatedNorLookedThrough) {
  VESKAR_SKIP_IF(NeedsRoot("to give the links to another user"));
  Installation veskar;
  veskar.SetTemplate("&F &O &W\r\n");
  TempDir area, secret;
  const std::string desc = area / "FILE_ID.DIZ";
  PutDescription(desc);
  WriteFile(area / "A.ZIP", "");
  SetModified(area / "A.ZIP", HostTime{UtcSeconds(1998, 1, 3), 0});
  // Root's own file, dated 1985 and 2005 so that either date would show in the text.
  ASSERT_EQ(chmod(secret.path().c_str(), 0700), 0);
  WriteFile(secret / "old", "");
  SetModified(secret / "old", HostTime{UtcSeconds(1985, 1, 1), 0});
  WriteFile(secret / "new", "");
  SetModified(secret / "new", HostTime{UtcSeconds(2005, 1, 1), 0});
  ASSERT_EQ(symlink((secret / "old").c_str(), (area / "SECRET.OLD").c_str()), 0);
  ASSERT_EQ(symlink((secret / "new").c_str(), (area / "SECRET.NEW").c_str()), 0);
  MakeDir(area / "x");
  std::string loop;
  while (loop.size() + 5 < 4090) loop += "x/../";
  loop += "L0";
  ASSERT_EQ(symlink(loop.c_str(), (area / "L0").c_str()), 0);
  Chown(area / "L0", kStranger);
  for (int i = 1; i < 3000; ++i) {  // more names of the one link cost no inode
    std::string name = "L";
    name += std::to_string(i);  // not "L" + ...: g++ 12 warns wrongly (-Wrestrict) on that
    ASSERT_EQ(linkat(AT_FDCWD, (area / "L0").c_str(), AT_FDCWD, (area / name).c_str(), 0), 0);
  }
  Chown(area / "SECRET.OLD", kStranger);
  Chown(area / "SECRET.NEW", kStranger);
  Chown(area / "x", kStranger);
  Chown(area.path(), kStranger);  // the uploader's own area

  RunResult run;
  const auto took = Timed([&] { run = veskar.Run({area.path()}); });
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(desc), "desc\r\n2 980103 990815\r\n");
  EXPECT_LT(took, PlainRun(veskar) + kNoWait) << "the links were looked through";
}

// --- An upload still being written. ------------------------------------------------------------

struct UploadCase {
  const char* name;
  int flags;  // how the upload tool opened the file
};

class UploadBeingWritten : public ::testing::TestWithParam<UploadCase> {};

// The upload tool writes a chunk, the run comes, the tool writes the next chunk at its own
// position: the run leaves the file alone (032) and the upload ends whole.
TEST_P(UploadBeingWritten, IsLeftAloneAndEndsWhole) {
  VESKAR_SKIP_IF(NeedsRoot("to write as another user"));
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area;
  const std::string desc = area / "FILE_ID.DIZ";
  const std::string first = "UPLOAD.ZIP: the first chunk\r\n", second = "and the second\r\n";
  int fd = -1;
  OtherProcess upload(
      [&] {
        fd = open(desc.c_str(), GetParam().flags | O_CREAT, 0644);
        return fd >= 0 && fchown(fd, kStranger, kStranger) == 0 && BecomeStranger() &&
               write(fd, first.data(), first.size()) == static_cast<ssize_t>(first.size());
      },
      [&] {
        return write(fd, second.data(), second.size()) == static_cast<ssize_t>(second.size()) &&
               close(fd) == 0;
      });
  ASSERT_TRUE(upload.ready());
  const HostTime uploaded = ModifiedOf(desc);

  const RunResult run = veskar.Run({area.path()});
  EXPECT_EQ(run.exitCode, 32);
  EXPECT_EQ(run.out, "Runtime error 032 at 0002:0010.\r\n");
  EXPECT_EQ(StateOf(desc), (FileState{first, uploaded})) << "the run wrote";
  ASSERT_TRUE(upload.Finish());
  EXPECT_EQ(ReadFile(desc), first + second);
}

INSTANTIATE_TEST_SUITE_P(Tools, UploadBeingWritten,
                         ::testing::Values(UploadCase{"OwnPosition", O_WRONLY | O_TRUNC},
                                           UploadCase{"ReadAndWrite", O_RDWR},
                                           UploadCase{"Appending", O_WRONLY | O_APPEND}),
                         CaseName());

// --- A reader's lease. -------------------------------------------------------------------------

// A process holding a read lease on a file (as an NFS server's read delegation or Samba's kernel
// oplocks do for a remote reader), told by the kernel to let go when another program opens the
// file for writing: it lets go `holdMs` after that, or as soon as the run has ended.
class LeaseHolder {
 public:
  struct Report {
    bool broken = false;             // the kernel asked it to let go
    bool runEndedFirst = false;      // the run ended while it still held the lease
    std::int64_t breakToEndMs = -1;  // from the break to the run's end
  };

  LeaseHolder(const std::string& file, int holdMs) {
    int ready[2], ended[2], report[2];
    if (pipe(ready) != 0 || pipe(ended) != 0 || pipe(report) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      close(ready[0]);
      close(ended[1]);
      close(report[0]);
      sigset_t io;
      sigemptyset(&io);
      sigaddset(&io, SIGIO);
      sigprocmask(SIG_BLOCK, &io, nullptr);
      const int signals = signalfd(-1, &io, SFD_CLOEXEC);
      const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
      const char ok = signals >= 0 && fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      Report said;
      struct pollfd waits[2] = {{signals, POLLIN, 0}, {ended[0], POLLIN, 0}};
      if (poll(waits, 2, -1) > 0 && (waits[0].revents & POLLIN) != 0) {
        said.broken = true;
        const auto broke = std::chrono::steady_clock::now();
        said.runEndedFirst = poll(&waits[1], 1, holdMs) > 0;
        fcntl(fd, F_SETLEASE, F_UNLCK);
        if (!said.runEndedFirst) poll(&waits[1], 1, -1);
        said.breakToEndMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - broke)
                                .count();
      }
      (void)!write(report[1], &said, sizeof said);
      _exit(0);
    }
    close(ready[1]);
    close(ended[0]);
    close(report[1]);
    ended_ = ended[1];
    report_ = report[0];
    char ok = 'n';
    ready_ = read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
  }
  ~LeaseHolder() {
    if (ended_ >= 0) close(ended_);
    if (report_ >= 0) close(report_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  // Whether it holds the lease.
  bool ready() const { return ready_; }

  // Tells it that the run has ended, and waits for its report.
  Report RunEnded() {
    close(std::exchange(ended_, -1));
    Report said;
    if (read(report_, &said, sizeof said) != sizeof said) said = Report{};
    waitpid(std::exchange(pid_, -1), nullptr, 0);
    return said;
  }

 private:
  pid_t pid_ = -1;
  int ended_ = -1;
  int report_ = -1;
  bool ready_ = false;
};

// A reader's lease that is let go 50 ms after the break is waited for, and the text appended; one
// held for 10 s is not: the area ends with 032 within about a second, long before the holder lets
// go (and before the kernel's lease-break time, 45 s by default), and nothing is written. In a
// collection the area's line names the lease.
struct ReaderCase {
  const char* name;
  int holdMs;
  int exitCode;
  bool collection = false;
};

class ReadersLease : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReadersLease, IsWaitedForAboutASecond) {
  const ReaderCase& c = GetParam();
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area;
  const std::string desc = area / "FILE_ID.DIZ";
  PutDescription(desc);
  LeaseHolder reader(desc, c.holdMs);
  VESKAR_SKIP_IF(reader.ready() ? "" : "no read lease on this file system");

  const RunResult run =
      c.collection ? veskar.Run({"--recursive", area.path(), "-"}) : veskar.Run({area.path()});
  const LeaseHolder::Report report = reader.RunEnded();
  EXPECT_TRUE(report.broken) << "the run's open did not meet the lease";
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
  if (c.exitCode == 0) {
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_FALSE(report.runEndedFirst) << "the run did not wait for the reader";
    EXPECT_EQ(StateOf(desc), (FileState{std::string(kDescBytes) + kText, kDescTime}));
  } else {
    EXPECT_EQ(run.out, c.collection ? "" : "Runtime error 032 at 0002:0010.\r\n");
    EXPECT_EQ(run.err, c.collection ? "veskar: " + desc +
                                          ": Runtime error 032 at 0002:0010 (another program "
                                          "holds a lease on it)\n"
                                    : "");
    EXPECT_TRUE(report.runEndedFirst)
        << "the run waited " << report.breakToEndMs << " ms, until the reader let go";
    EXPECT_EQ(StateOf(desc), (FileState{std::string(kDescBytes), kDescTime}));
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, ReadersLease,
                         ::testing::Values(ReaderCase{"LetGoAfter50Ms", 50, 0},
                                           ReaderCase{"HeldFor10Seconds", 10'000, 32},
                                           ReaderCase{"HeldFor10SecondsInACollection", 10'000, 32,
                                                      true}),
                         CaseName());

// --- Without /proc. ---------------------------------------------------------------------------

// Why a case cannot hide /proc from the program, or empty.
std::string CannotHideProc() {
  if (!TestWrapper().empty()) return "the wrapper is the program that is started";
  if (kQemuProgram) return "qemu-user answers /proc itself: the program never sees /proc gone";
  if (kAddressSanitizer) return "the sanitizer runtime cannot start without /proc";
  return {};
}

// Where the description cannot be opened through /proc, it is opened by its name only where no
// stranger can change what the name leads to.
struct ByNameCase {
  const char* name;
  uid_t areaOwner;
  mode_t areaMode;
  uid_t descOwner;
  bool appends;
};

class WithoutProcByName : public ::testing::TestWithParam<ByNameCase> {};

TEST_P(WithoutProcByName, OnlyWhereNoStrangerCanChangeTheName) {
  VESKAR_SKIP_IF(NeedsRoot("to give the area to another user"));
  VESKAR_SKIP_IF(CannotHideProc());
  const ByNameCase& c = GetParam();
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir top;
  const std::string area = top / "area", desc = area + "/FILE_ID.DIZ";
  MakeDir(area);
  PutDescription(desc);
  Chown(desc, c.descOwner);
  SetModified(desc, kDescTime);
  Chown(area, c.areaOwner);
  ASSERT_EQ(chmod(area.c_str(), c.areaMode), 0);
  const FileState before = StateOf(desc);

  const std::string outcome = WithoutProc([&]() -> std::string {
    const RunResult run = veskar.Run({area});
    return std::to_string(run.exitCode) + " " + run.out;
  });
  VESKAR_SKIP_IF(SkippedIn(outcome));
  if (c.appends) {
    EXPECT_EQ(outcome, "0 ");
    EXPECT_EQ(StateOf(desc), (FileState{before.bytes + kText, kDescTime}));
  } else {
    EXPECT_EQ(outcome, "5 Runtime error 005 at 0002:0010.\r\n");
    EXPECT_EQ(StateOf(desc), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, WithoutProcByName,
    ::testing::Values(ByNameCase{"RootsArea", 0, 0755, 0, true},
                      ByNameCase{"RootsAreaSysopsDescription", 0, 0755, kSysop, true},
                      ByNameCase{"UploadersArea", kStranger, 0755, 0, false},
                      ByNameCase{"GroupWritableArea", 0, 0775, 0, false},
                      ByNameCase{"WorldWritableArea", 0, 0777, 0, false},
                      ByNameCase{"StickyAreaOwnDescription", 0, 01777, 0, true},
                      ByNameCase{"StickyAreaSysopsDescription", 0, 01777, kSysop, false}),
    CaseName());

// The uploader exchanges the description with a FIFO as fast as the kernel lets them, while runs
// go on over their area with /proc hidden: no run ever opens the FIFO (an inotify watch sees
// every open of it), and none writes.
TEST(WithoutProcFifoExchange, NeverOpensTheFifo) {
  VESKAR_SKIP_IF(NeedsRoot("to give the area to another user"));
  VESKAR_SKIP_IF(CannotHideProc());
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir top;
  const std::string area = top / "area", desc = area + "/FILE_ID.DIZ", fifo = area + "/fifo";
  MakeDir(area);
  PutDescription(desc);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  Chown(area, kStranger);

  const std::string outcome = WithoutProc([&]() -> std::string {
    // A reader, so that an open for writing would succeed, and a watch of every open after it.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int watch = inotify_init1(IN_NONBLOCK);
    if (reader < 0 || watch < 0 || inotify_add_watch(watch, fifo.c_str(), IN_OPEN) < 0) {
      return std::string("error: the FIFO's reader or watch: ") + std::strerror(errno);
    }
    const pid_t swapper = fork();
    if (swapper == 0) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (std::chrono::steady_clock::now() < end) {
        if (renameat2(AT_FDCWD, desc.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE) != 0) {
          _exit(2);
        }
      }
      _exit(0);
    }
    int runs = 0, refused = 0, notFound = 0, other = 0;
    int status = 0;
    while (waitpid(swapper, &status, WNOHANG) == 0) {
      const RunResult run = veskar.Run({area});
      ++runs;
      if (run.exitCode == 5 && run.out == "Runtime error 005 at 0002:0010.\r\n") {
        ++refused;
      } else if (run.exitCode == 1 && run.out.empty()) {
        ++notFound;  // the survey met the FIFO under the name
      } else {
        ++other;
      }
    }
    char events[4096];
    const ssize_t seen = read(watch, events, sizeof events);
    close(watch);
    close(reader);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "error: the exchange failed";
    std::cout << runs << " runs: " << refused << " refused, " << notFound << " found none\n";
    std::string report;
    if (seen > 0) report += "the FIFO was opened; ";
    if (other > 0) report += std::to_string(other) + " runs ended otherwise; ";
    if (refused == 0) report += "no run got as far as the append; ";
    return report.empty() ? "ok" : report;
  });
  VESKAR_SKIP_IF(SkippedIn(outcome));
  EXPECT_EQ(outcome, "ok");
  // Wherever the exchanges left the description, it is as it was.
  struct stat st {};
  ASSERT_EQ(stat(desc.c_str(), &st), 0);
  EXPECT_EQ(StateOf(S_ISREG(st.st_mode) ? desc : fifo),
            (FileState{std::string(kDescBytes), kDescTime}));
}

// --help names the file the template is, its links resolved, with /proc hidden too (a chroot
// built from the package links VESKAR.CTL to /etc): the links are read one at a time.
TEST(WithoutProcHelp, NamesTheFileTheTemplateLinksLeadTo) {
  VESKAR_SKIP_IF(CannotHideProc());
  Installation veskar;
  TempDir etc;
  WriteFile(etc / "veskar.ctl", "&D");
  MakeDir(etc / "conf");
  // An absolute link to a relative one: each is read where it lies.
  ASSERT_EQ(symlink("../veskar.ctl", (etc / "conf/VESKAR.CTL").c_str()), 0);
  ASSERT_EQ(symlink((etc / "conf/VESKAR.CTL").c_str(), veskar.TemplatePath().c_str()), 0);
  char* real = realpath((etc / "veskar.ctl").c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string expected = std::string("Template: ") + real;
  std::free(real);

  const std::string outcome = WithoutProc([&]() -> std::string {
    const RunResult run = veskar.Run({"--help"});
    const std::size_t at = run.out.find("\nTemplate: ");
    if (run.exitCode != 0 || at == std::string::npos) return "exit " + std::to_string(run.exitCode);
    return run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1);
  });
  VESKAR_SKIP_IF(SkippedIn(outcome));
  EXPECT_EQ(outcome, expected);
}

// --- A name in other letter case in a sticky area. ----------------------------------------------

struct VariantCase {
  const char* name;
  std::string sysopsName;  // the description the sysop made
  uid_t areaOwner;         // the sysop: root, or a user of their own
  bool uploadersIsALink;
};

class StickyAreaVariant : public ::testing::TestWithParam<VariantCase> {};

// The sysop made the area 1777, so that uploaders cannot remove their description; an uploader
// adds a name of it in other letter case that the directory lists first. The sysop's file gets
// the text, the uploader's is left as it was.
TEST_P(StickyAreaVariant, TheSysopsDescriptionGetsTheText) {
  VESKAR_SKIP_IF(NeedsRoot("to give files to other users"));
  const VariantCase& c = GetParam();
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area, uploads;
  const std::string sysops = area / c.sysopsName;
  PutDescription(sysops);
  Chown(sysops, c.areaOwner);
  // Of the other spellings, one the directory lists before the sysop's: made one by one until
  // one comes first.
  std::string variant;
  const std::string letters = "FILE_ID.DIZ";
  for (unsigned mask = 1; mask < (1u << letters.size()) && variant.empty(); ++mask) {
    std::string name = letters;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if ((mask >> i) & 1u) name[i] = static_cast<char>(std::tolower(name[i]));
    }
    if (name == c.sysopsName || name == letters) continue;
    WriteFile(area / name, "");
    for (const std::string& listed : DirectoryOrder(area.path())) {
      if (listed == name) variant = name;
      if (listed == name || listed == c.sysopsName) break;
    }
    if (variant.empty()) std::remove((area / name).c_str());
  }
  ASSERT_FALSE(variant.empty()) << "no spelling the directory lists first";
  const std::string planted = area / variant;
  WriteFile(uploads / "mine", "the uploader's\r\n");
  SetModified(uploads / "mine", HostTime{UtcSeconds(2001, 2, 3), 0});
  if (c.uploadersIsALink) {
    ASSERT_EQ(unlink(planted.c_str()), 0);
    ASSERT_EQ(symlink((uploads / "mine").c_str(), planted.c_str()), 0);
  } else {
    WriteFile(planted, "the uploader's\r\n");
    SetModified(planted, HostTime{UtcSeconds(2001, 2, 3), 0});
  }
  Chown(planted, kStranger);
  Chown(area.path(), c.areaOwner);
  ASSERT_EQ(chmod(area.path().c_str(), 01777), 0);
  const FileState theirs = StateOf(uploads / "mine");
  const FileState plantedBefore = c.uploadersIsALink ? theirs : StateOf(planted);

  const RunResult run = veskar.Run({area.path()});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(StateOf(sysops), (FileState{std::string(kDescBytes) + kText, kDescTime}));
  EXPECT_EQ(c.uploadersIsALink ? StateOf(uploads / "mine") : StateOf(planted), plantedBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, StickyAreaVariant,
    ::testing::Values(VariantCase{"ExactNameOfRoot", "FILE_ID.DIZ", 0, false},
                      VariantCase{"ExactNameBeforeALink", "FILE_ID.DIZ", 0, true},
                      VariantCase{"LowerCaseOfRoot", "file_id.diz", 0, false},
                      VariantCase{"LowerCaseOfTheAreasOwner", "file_id.diz", kSysop, false},
                      VariantCase{"LowerCaseOfTheAreasOwnerBeforeALink", "file_id.diz", kSysop,
                                  true}),
    CaseName());

// --- A deep directory. -------------------------------------------------------------------------

// Makes a directory `levels` levels below `top`, each named "d", with a description at the
// bottom, and runs `veskar` on it: what went wrong, or "ok".
std::string RunDeepDown(const Installation& veskar, const std::string& top, int levels) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string path = top;
  for (int i = 0; i < levels && fd >= 0; ++i) {
    const int next = mkdirat(fd, "d", 0755) == 0 ? openat(fd, "d", O_RDONLY | O_DIRECTORY) : -1;
    close(fd);
    fd = next;
    path += "/d";
  }
  if (fd < 0) return std::string("error: cannot make the levels: ") + std::strerror(errno);
  const int descFd = openat(fd, "FILE_ID.DIZ", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {kDescTime.seconds, kDescTime.nanoseconds}};
  if (descFd < 0 || write(descFd, "desc\r\n", 6) != 6 || futimens(descFd, times) != 0) {
    return "error: cannot make the description";
  }
  close(descFd);  // an open for writing would keep the run out
  const RunResult run = veskar.Run({path + "/"});
  const int readFd = openat(fd, "FILE_ID.DIZ", O_RDONLY | O_CLOEXEC);
  char bytes[64] = {};
  const ssize_t n = pread(readFd, bytes, sizeof bytes, 0);
  struct stat st {};
  fstat(readFd, &st);
  close(readFd);
  close(fd);
  std::string report;
  if (run.exitCode != 0)
    report += "exit " + std::to_string(run.exitCode) + run.out + run.err + "; ";
  if (std::string(bytes, n > 0 ? static_cast<std::size_t>(n) : 0) !=
      std::string(kDescBytes) + kText) {
    report += "not appended; ";
  }
  if (st.st_mtim.tv_sec != kDescTime.seconds || st.st_mtim.tv_nsec != kDescTime.nanoseconds) {
    report += "the date is not back; ";
  }
  return report.empty() ? "ok" : report;
}

// Takes down a tree made by RunDeepDown a level at a time from the top (the removal of a
// temporary directory walks by path and cannot reach this deep): the level below moves up, and
// the emptied one goes.
void RemoveDeepLevels(const std::string& top) {
  const int topFd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (bool deeper = topFd >= 0; deeper;) {
    const int d = openat(topFd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) break;
    unlinkat(d, "FILE_ID.DIZ", 0);
    deeper = renameat(d, "d", topFd, "up") == 0;
    close(d);
    if (unlinkat(topFd, "d", AT_REMOVEDIR) != 0) break;
    if (deeper && renameat(topFd, "up", topFd, "d") != 0) break;
  }
  if (topFd >= 0) close(topFd);
}

// A directory 10,000 levels down, its path far past PATH_MAX: resolved and appended to. Made on
// a tmpfs of a private mount namespace where there is one, which goes with the namespace (a disk
// takes seconds to make and remove the levels); on the disk otherwise.
TEST(DeepDirectory, TenThousandLevelsDownIsTheArea) {
  constexpr int kLevels = 10000;
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir top;
  std::string outcome = WithSmallTmpfs(top.path(), "size=64m",
                                       [&] { return RunDeepDown(veskar, top.path(), kLevels); });
  if (outcome.rfind("skip: ", 0) == 0) {
    outcome = RunDeepDown(veskar, top.path(), kLevels);
    RemoveDeepLevels(top.path());
  }
  EXPECT_EQ(outcome, "ok");
}

// --- The directory argument where openat2 is refused. --------------------------------------------

// The system calls' architecture, as a seccomp filter sees it.
#if defined(__x86_64__)
#define VESKAR_TEST_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define VESKAR_TEST_AUDIT_ARCH AUDIT_ARCH_AARCH64
#elif defined(__arm__)
#define VESKAR_TEST_AUDIT_ARCH AUDIT_ARCH_ARM
#elif defined(__i386__)
#define VESKAR_TEST_AUDIT_ARCH AUDIT_ARCH_I386
#endif

// In the child before exec: every openat2 fails with `error`, as under a container's filter or
// before Linux 5.6 (ENOSYS). False where no filter can be set.
bool RefuseOpenat2(int error) {
#if defined(SYS_openat2) && defined(VESKAR_TEST_AUDIT_ARCH)
  struct sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, VESKAR_TEST_AUDIT_ARCH, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & 0xFFFF)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program {};
  program.len = sizeof code / sizeof code[0];
  program.filter = code;
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
  (void)error;
  return false;
#endif
}

struct RefusalCase {
  const char* name;
  int error;
};

class Openat2Refused : public ::testing::TestWithParam<RefusalCase> {};

// Where openat2 is refused, the directory is found a name at a time, with the same links
// followed and the same refused: a long plain path, the same through root's link, and through a
// stranger's link.
TEST_P(Openat2Refused, TheDirectoryIsFoundAsWithIt) {
  VESKAR_SKIP_IF(NeedsRoot("to give a link to another user"));
  if (!TestWrapper().empty() || kQemuProgram) GTEST_SKIP() << "the filter would hold the runner";
  const int error = GetParam().error;
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir top;
  std::string deep = top / "area";
  MakeDir(deep);
  for (int i = 0; i < 12; ++i) {
    deep += "/" + std::string(200, static_cast<char>('a' + i));
    MakeDir(deep);
  }
  PutDescription(deep + "/FILE_ID.DIZ");
  ASSERT_EQ(symlink((top / "area").c_str(), (top / "roots").c_str()), 0);
  ASSERT_EQ(symlink((top / "area").c_str(), (top / "strangers").c_str()), 0);
  Chown(top / "strangers", kStranger);
  const std::string below = deep.substr((top / "area").size());
  RunOptions refused;
  refused.beforeExec = [error] {
    if (!RefuseOpenat2(error)) _exit(125);
  };
  // The filter does refuse the call.
  const pid_t probe = fork();
  ASSERT_GE(probe, 0);
  if (probe == 0) {
    if (!RefuseOpenat2(error)) _exit(125);
    struct open_how how {};
    how.flags = O_PATH;
    _exit(syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how) < 0 && errno == error ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(probe, &status, 0), probe);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 125) GTEST_SKIP() << "no seccomp filter here";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "openat2 was not refused";
  struct Start {
    std::string dir;
    int exitCode;
  };
  for (const Start& start :
       {Start{deep, 0}, Start{top / "roots" + below, 0}, Start{top / "strangers" + below, 1}}) {
    for (const bool withFilter : {false, true}) {
      const RunResult run = veskar.Run({start.dir}, withFilter ? refused : RunOptions{});
      if (run.exitCode == 125) GTEST_SKIP() << "no seccomp filter can be set here";
      EXPECT_EQ(run.exitCode, start.exitCode)
          << start.dir.substr(top.path().size()).substr(0, 20) << (withFilter ? ", refused" : "");
    }
  }
  EXPECT_EQ(ReadFile(deep + "/FILE_ID.DIZ"),
            std::string(kDescBytes) + kText + kText + kText + kText);
}

INSTANTIATE_TEST_SUITE_P(Errors, Openat2Refused,
                         ::testing::Values(RefusalCase{"NoSuchCall", ENOSYS},
                                           RefusalCase{"NotPermitted", EPERM}),
                         CaseName());

}  // namespace
}  // namespace veskar::test
