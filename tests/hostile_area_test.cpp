// Areas that strangers fill, run over by root: links placed by other users, a directory swapped
// while veskar runs, several runs at once, signals during the append, and no /proc. Cases that
// need root (another user's files) or a private mount namespace skip, saying why, elsewhere.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "support/area.h"
#include "support/private_mounts.h"
#include "support/program.h"

namespace veskar::test {
namespace {

// A user of no account: ownership is only numbers, so none needs to exist.
constexpr uid_t kStranger = 54321;

const HostTime kDescTime{UtcSeconds(1999, 8, 15, 14, 30, 0), 999};
const std::string kText = "Added 990815\r\n";

// A description as the cases start from: "desc" and a date of 1999.
void PutDescription(const std::string& path) {
  WriteFile(path, "desc\r\n");
  SetModified(path, kDescTime);
}

void Chown(const std::string& path, uid_t owner) {
  if (lchown(path.c_str(), owner, owner) != 0) {
    throw std::runtime_error("lchown " + path + ": " + std::strerror(errno));
  }
}

// A directory for the link, with the owner and mode of the case, and the area it leads to.
struct LinkCase {
  const char* name;
  uid_t linkOwner;
  uid_t holderOwner;
  mode_t holderMode;
  bool followed;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

class LinkToTheArea : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkToTheArea, IsFollowedOnlyWhereNoStrangerCouldHavePutIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  const LinkCase& c = GetParam();
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir top, area;
  const std::string desc = area / "FILE_ID.DIZ";
  PutDescription(desc);
  const FileState before = StateOf(desc);
  const std::string holder = top / "holder";
  MakeDir(holder);
  const std::string link = holder + "/link";
  ASSERT_EQ(symlink(area.path().c_str(), link.c_str()), 0);
  Chown(link, c.linkOwner);
  Chown(holder, c.holderOwner);
  ASSERT_EQ(chmod(holder.c_str(), c.holderMode), 0);

  const RunResult run = veskar.Run({link});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  if (c.followed) {
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(StateOf(desc), (FileState{before.bytes + kText, before.modified}));
  } else {
    EXPECT_EQ(run.exitCode, 1) << "a missing directory's ending";
    EXPECT_EQ(StateOf(desc), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, LinkToTheArea,
    ::testing::Values(LinkCase{"RootsLinkInRootsDirectory", 0, 0, 0755, true},
                      LinkCase{"StrangersLinkInRootsDirectory", kStranger, 0, 0755, false},
                      LinkCase{"RootsLinkInAStrangersDirectory", 0, kStranger, 0755, false},
                      LinkCase{"RootsLinkInAWorldWritableDirectory", 0, 0, 0777, false},
                      LinkCase{"RootsLinkInAGroupWritableDirectory", 0, 0, 0775, false},
                      LinkCase{"RootsLinkInAStickyWorldWritableDirectory", 0, 0, 01777, true},
                      LinkCase{"StrangersLinkInAStickyDirectory", kStranger, 0, 01777, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A stranger's link anywhere on the path stops the run, not only at its end; links that lead to
// links are each looked at.
TEST(HostileArea, StrangersLinkOnTheWayOrBehindAnotherLinkIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir top, area;
  const std::string desc = area / "sub/FILE_ID.DIZ";
  MakeDir(area / "sub");
  PutDescription(desc);
  const FileState before = StateOf(desc);
  ASSERT_EQ(symlink(area.path().c_str(), (top / "strangers").c_str()), 0);
  Chown(top / "strangers", kStranger);
  ASSERT_EQ(symlink((top / "strangers").c_str(), (top / "roots").c_str()), 0);

  for (const std::string& argument : {top / "strangers/sub", top / "roots/sub", top / "roots"}) {
    const RunResult run = veskar.Run({argument});
    EXPECT_EQ(run.exitCode, 1) << argument;
    EXPECT_EQ(run.out + run.err, "") << argument;
  }
  EXPECT_EQ(StateOf(desc), before);
  // The same path through root's own links only is followed.
  ASSERT_EQ(unlink((top / "strangers").c_str()), 0);
  ASSERT_EQ(symlink(area.path().c_str(), (top / "strangers").c_str()), 0);
  EXPECT_EQ(veskar.Run({top / "roots/sub"}).exitCode, 0);
  EXPECT_EQ(ReadFile(desc), before.bytes + kText);
}

// Run as the stranger: its own link in its own directory is one it placed itself.
TEST(HostileArea, LinksOfTheUserItRunsAsAreFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir top, area;
  const std::string desc = area / "FILE_ID.DIZ";
  PutDescription(desc);
  MakeDir(top / "own");
  ASSERT_EQ(symlink(area.path().c_str(), (top / "own/link").c_str()), 0);
  for (const std::string& path : {top.path(), top / "own", top / "own/link", area.path(), desc}) {
    Chown(path, kStranger);
  }
  ASSERT_EQ(chmod(veskar.TemplatePath().substr(0, veskar.TemplatePath().rfind('/')).c_str(), 0755),
            0);
  RunOptions options;
  options.beforeExec = [] {
    if (setgroups(0, nullptr) != 0 || setresgid(kStranger, kStranger, kStranger) != 0 ||
        setresuid(kStranger, kStranger, kStranger) != 0) {
      _exit(126);
    }
  };
  const RunResult run = veskar.Run({top / "own/link"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(StateOf(desc), (FileState{"desc\r\n" + kText, kDescTime}));
}

// A real race: while veskar runs over area/sub again and again, the uploader who owns area
// swaps sub with a link of theirs to another area, as fast as the kernel lets them. No run may
// reach the other area; each run appends its whole text to sub's own description or stops.
TEST(HostileArea, DirectorySwappedForALinkDuringRunsNeverLeadsElsewhere) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the uploader's files to another user";
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir top, other;
  const std::string upload = top / "upload";
  MakeDir(upload);
  MakeDir(upload + "/sub");
  PutDescription(upload + "/sub/FILE_ID.DIZ");
  WriteFile(other / "FILE_ID.DIZ", "victim\r\n");
  SetModified(other / "FILE_ID.DIZ", kDescTime);
  const FileState victim = StateOf(other / "FILE_ID.DIZ");
  ASSERT_EQ(symlink(other.path().c_str(), (upload + "/link").c_str()), 0);
  Chown(upload + "/link", kStranger);
  Chown(upload, kStranger);

  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    const std::string a = upload + "/sub", b = upload + "/link";
    while (std::chrono::steady_clock::now() < end) {
      if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) _exit(2);
    }
    _exit(0);
  }
  int appended = 0, stopped = 0, other_endings = 0;
  int status = 0;
  while (waitpid(swapper, &status, WNOHANG) == 0) {
    const RunResult run = veskar.Run({upload + "/sub"});
    if (run.exitCode == 0) {
      ++appended;
    } else if (run.exitCode == 1 && run.out.empty() && run.err.empty()) {
      ++stopped;
    } else {
      ++other_endings;
      ADD_FAILURE() << "exit " << run.exitCode << ": " << run.out << run.err;
    }
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "renameat2 RENAME_EXCHANGE failed";
  std::cout << appended << " runs appended, " << stopped << " met the link and stopped\n";

  EXPECT_EQ(StateOf(other / "FILE_ID.DIZ"), victim) << "a run wrote into the other area";
  // Wherever the swaps left sub, it holds one whole text for every run that appended.
  std::string real = upload + "/sub";
  struct stat st {};
  if (lstat(real.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) real = upload + "/link";
  std::string expected = "desc\r\n";
  for (int i = 0; i < appended; ++i) expected += kText;
  const std::string got = ReadFile(real + "/FILE_ID.DIZ");
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "a text is not whole";
  EXPECT_EQ(other_endings, 0);
}

// Three loops of runs on one area at once (overlapping cron jobs, xargs -P): every run that
// ends with 0 has its line in the file, whole.
TEST(HostileArea, ParallelRunsAllLandWhole) {
  constexpr int kLoops = 3;
  const int kRuns = TestWrapper().empty() ? 150 : 10;  // valgrind takes a second a run
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area;
  const std::string desc = area / "FILE_ID.DIZ";
  PutDescription(desc);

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
  for (int i = 0; i < succeeded; ++i) expected += kText;
  EXPECT_EQ(succeeded, kLoops * kRuns);
  const FileState after = StateOf(desc);
  EXPECT_EQ(after.bytes.size(), expected.size()) << "lines lost or added";
  EXPECT_TRUE(after.bytes == expected) << "a line is not whole";
  EXPECT_EQ(after.modified, kDescTime);
}

}  // namespace
}  // namespace veskar::test
