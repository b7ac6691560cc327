// Several runs at once (overlapping cron jobs, xargs -P, a nightly run and one by hand): each
// run's text lands whole, none is lost or doubled, no run fails another, and the description
// keeps its time.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/case_name.h"
#include "support/other_user.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

using test::PrintTo;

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

void Chown(const std::string& path, uid_t owner) {
  if (lchown(path.c_str(), owner, owner) != 0) {
    throw std::runtime_error("lchown " + path + ": " + std::strerror(errno));
  }
}

// A directory of `owner`'s, of mode `mode`.
void MakeOwnedDir(const std::string& path, uid_t owner, mode_t mode) {
  MakeDir(path);
  Chown(path, owner);
  if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod " + path);
}

// What an uploader (kStranger) can make of the sysop's lock places where the sysop's environment
// names places in a directory all may write to (a sticky one, as /tmp): a runtime directory of
// theirs, a link of theirs to one, a state directory of theirs with veskar/ in it, each with a
// lock file of theirs that everyone may open, which they keep locked whole while they are there.
class StrangersPlaces {
 public:
  explicit StrangersPlaces(const std::string& shared) {
    MakeOwnedDir(shared, 0, 01777);
    MakeOwnedDir(shared + "/runtime", kStranger, 0777);
    MakeOwnedDir(shared + "/theirs", kStranger, 0777);
    if (symlink((shared + "/theirs").c_str(), (shared + "/xdg").c_str()) != 0) {
      throw std::runtime_error("symlink");
    }
    Chown(shared + "/xdg", kStranger);
    MakeOwnedDir(shared + "/state", kStranger, 0777);
    MakeOwnedDir(shared + "/state/veskar", kStranger, 0777);
    for (const char* dir : {"/runtime", "/theirs", "/state/veskar"}) {
      files_.push_back(shared + dir + "/veskar-turns");
      WriteFile(files_.back(), "");
      Chown(files_.back(), kStranger);
      if (chmod(files_.back().c_str(), 0666) != 0) throw std::runtime_error("chmod");
    }
    Lock();
  }
  ~StrangersPlaces() {
    if (locker_ > 0) {
      kill(locker_, SIGKILL);
      waitpid(locker_, nullptr, 0);
    }
  }
  StrangersPlaces(const StrangersPlaces&) = delete;
  StrangersPlaces& operator=(const StrangersPlaces&) = delete;

  // The environment of a sysop's run that names them.
  static std::vector<std::string> Environment(const std::string& shared) {
    return {"RUNTIME_DIRECTORY=" + shared + "/runtime", "XDG_RUNTIME_DIR=" + shared + "/xdg",
            "XDG_STATE_HOME=" + shared + "/state"};
  }

  // Whether each of their lock files is as they made it: theirs, empty, a plain file.
  std::string Changed() const {
    std::string changed;
    for (const std::string& file : files_) {
      struct stat st {};
      if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != kStranger ||
          st.st_size != 0) {
        changed += file + " ";
      }
    }
    return changed;
  }

 private:
  // The uploader's process, which holds a lock on the whole of each lock file until it is killed.
  void Lock() {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    locker_ = fork();
    if (locker_ < 0) throw std::runtime_error("fork");
    if (locker_ == 0) {
      close(ready[0]);
      bool locked = setgroups(0, nullptr) == 0 && setresgid(kStranger, kStranger, kStranger) == 0 &&
                    setresuid(kStranger, kStranger, kStranger) == 0;
      for (const std::string& file : files_) {
        const int fd = open(file.c_str(), O_RDWR);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        locked = locked && fd >= 0 && fcntl(fd, F_OFD_SETLK, &whole) == 0;
      }
      const char said = locked ? 'y' : 'n';
      (void)!write(ready[1], &said, 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char said = 'n';
    const bool got = read(ready[0], &said, 1) == 1;
    close(ready[0]);
    if (!got || said != 'y') throw std::runtime_error("the uploader's locks");
  }

  std::vector<std::string> files_;
  pid_t locker_ = -1;
};

// Two and four `--recursive --once` runs started together over a collection of 200 areas, as the
// areas' owner with no runtime directory (as cron starts the README's line, or a service of
// User= without RuntimeDirectory=): their lock file in the owner's ~/.local/state, so each area
// gets exactly one text a round, and no run fails another (no 032 for a write lease another run
// holds, no 162 for an open that meets it). Five rounds, a file added to every area between them.
// The same where an uploader has made every place of the owner's it could: those are passed over.
struct OverlapCase {
  const char* name;
  int runs;
  bool strangersPlaces;
};

class OverlappingRuns : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlappingRuns, GiveEachAreaOneTextARound) {
  VESKAR_SKIP_IF(NeedsRoot("to run as the areas' owner, a user of no account"));
  const OverlapCase& c = GetParam();
  constexpr int kAreas = 200;
  constexpr int kRounds = 5;
  const ReachableDir scratch;
  Installation veskar("veskar", scratch.path());
  ASSERT_EQ(chmod(veskar.ProgramDir().c_str(), 0755), 0);
  veskar.SetTemplate("Files: &F\r\n");
  const std::string home = scratch / "home";
  const std::string collection = scratch / "c";
  MakeOwnedDir(home, kSysop, 0700);
  MakeOwnedDir(collection, kSysop, 0755);
  std::vector<std::string> areas;
  for (int i = 0; i < kAreas; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%03d", i);
    areas.push_back(collection + "/" + name);
    MakeOwnedDir(areas.back(), kSysop, 0755);
    MakeArea(areas.back(), {Description()});
    Chown(areas.back() + "/FILE_ID.DIZ", kSysop);
  }
  const std::string shared = scratch / "shared";
  std::optional<StrangersPlaces> strangers;
  RunOptions options;
  options.user = kSysop;
  if (c.strangersPlaces) {
    strangers.emplace(shared);
    options.env = StrangersPlaces::Environment(shared);
  }
  options.env.push_back("HOME=" + home);

  std::string texts;
  for (int round = 0; round < kRounds; ++round) {
    for (const std::string& area : areas) {
      WriteFile(area + "/ROUND" + std::to_string(round) + ".ZIP", "");
    }
    // The description and the files added so far.
    texts += "Files: " + std::to_string(round + 2) + "\r\n";
    const std::vector<RunResult> endings =
        veskar.RunAtOnce(c.runs, {"--recursive", "--once", collection, "-"}, options);
    for (const RunResult& ending : endings) {
      const std::string firstLines = ending.err.substr(0, ending.err.find('\n', 400));
      EXPECT_EQ(ending.exitCode, 0) << "round " << round;
      EXPECT_TRUE(ending.err.empty()) << "round " << round << ":\n" << firstLines;
    }
    int wrong = 0;
    for (const std::string& area : areas) {
      const FileState after = StateOf(area + "/FILE_ID.DIZ");
      if (after == FileState{std::string(kDescBytes) + texts, kDescTime}) continue;
      if (++wrong <= 3) ADD_FAILURE() << "round " << round << ", " << area << ":\n" << after.bytes;
    }
    ASSERT_EQ(wrong, 0) << "areas without exactly one text of each round, round " << round;
  }
  struct stat own {};
  ASSERT_EQ(lstat((home + "/.local/state/veskar/veskar-turns").c_str(), &own), 0);
  EXPECT_TRUE(S_ISREG(own.st_mode) && own.st_uid == kSysop) << "the runs' own lock file";
  if (strangers) {
    EXPECT_EQ(strangers->Changed(), "") << "the uploader's lock files";
  }
}

INSTANTIATE_TEST_SUITE_P(AsTheAreasOwner, OverlappingRuns,
                         ::testing::Values(OverlapCase{"TwoRuns", 2, false},
                                           OverlapCase{"FourRuns", 4, false},
                                           OverlapCase{"TwoRunsBesideAnUploadersPlaces", 2, true},
                                           OverlapCase{"FourRunsBesideAnUploadersPlaces", 4, true}),
                         CaseName());

// A run of a user with no place for the lock file at all (no runtime directory, no state
// directory, no home) says so in one line, once for the whole collection, and goes on without
// locks: every area gets its text.
TEST(LockFileBetweenRuns, ARunWithoutAPlaceForItSaysSoOnce) {
  VESKAR_SKIP_IF(NeedsRoot("to run as a user of no account"));
  const ReachableDir scratch;
  Installation veskar("veskar", scratch.path());
  ASSERT_EQ(chmod(veskar.ProgramDir().c_str(), 0755), 0);
  veskar.SetTemplate("Files: &F\r\n");
  const std::string collection = scratch / "c";
  MakeOwnedDir(collection, kSysop, 0755);
  for (const char* name : {"a", "b", "c"}) {
    MakeOwnedDir(collection + "/" + name, kSysop, 0755);
    MakeArea(collection + "/" + name, {Description()});
    Chown(collection + "/" + name + "/FILE_ID.DIZ", kSysop);
  }
  RunOptions options;
  options.user = kSysop;
  const RunResult run = veskar.Run({"--recursive", collection, "-"}, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "veskar: no place of this user's own for the lock file between runs; this run does "
            "not wait for other runs\n");
  for (const char* name : {"a", "b", "c"}) {
    EXPECT_EQ(StateOf(collection + "/" + name + "/FILE_ID.DIZ"),
              (FileState{std::string(kDescBytes) + "Files: 1\r\n", kDescTime}))
        << name;
  }
}

}  // namespace
}  // namespace veskar::test
