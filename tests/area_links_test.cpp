// Links to the area in strangers' hands, run over by root: a link is followed only where no
// stranger could have put it, anywhere on the path; the user the run runs as may use its own;
// and a directory swapped for a link while runs go on never leads a run elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

#include "support/area.h"
#include "support/case_name.h"
#include "support/other_user.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

using test::PrintTo;

const std::string kText = "Added 990815\r\n";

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

class LinkToTheArea : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkToTheArea, IsFollowedOnlyWhereNoStrangerCouldHavePutIt) {
  VESKAR_SKIP_IF(NeedsRoot("to give files to another user"));
  const LinkCase& c = GetParam();
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir top, area;
  const std::string desc = area / "FILE_ID.DIZ";
  MakeArea(area.path(), {Description()});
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
    CaseName());

// A stranger's link anywhere on the path stops the run, not only at its end; links that lead to
// links are each looked at.
TEST(HostileArea, StrangersLinkOnTheWayOrBehindAnotherLinkIsNotFollowed) {
  VESKAR_SKIP_IF(NeedsRoot("to give files to another user"));
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir top, area;
  const std::string desc = area / "sub/FILE_ID.DIZ";
  MakeDir(area / "sub");
  MakeArea(area / "sub", {Description()});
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

// Run as the stranger: its own link in its own directory is one it placed itself. (All in a
// directory the stranger can reach.)
TEST(HostileArea, LinksOfTheUserItRunsAsAreFollowed) {
  VESKAR_SKIP_IF(NeedsRoot("to run as another user"));
  const ReachableDir scratch;
  Installation veskar("veskar", scratch.path());
  veskar.SetTemplate("Added &D\r\n");
  ASSERT_EQ(chmod(veskar.ProgramDir().c_str(), 0755), 0);
  TempDir top(scratch.path()), area(scratch.path());
  const std::string desc = area / "FILE_ID.DIZ";
  MakeArea(area.path(), {Description()});
  MakeDir(top / "own");
  ASSERT_EQ(symlink(area.path().c_str(), (top / "own/link").c_str()), 0);
  for (const std::string& path : {top.path(), top / "own", top / "own/link", area.path(), desc}) {
    Chown(path, kStranger);
  }
  RunOptions options;
  options.user = kStranger;
  const RunResult run = veskar.Run({top / "own/link"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(StateOf(desc), (FileState{"desc\r\n" + kText, kDescTime}));
}

// A real race: while veskar runs over area/sub again and again, the uploader who owns area
// swaps sub with a link of theirs to another area, as fast as the kernel lets them. No run may
// reach the other area; each run appends its whole text to sub's own description or stops.
// The race must really be run: a round in which no swap landed while a run went on is run
// again, a few times at most, and the test fails if none ever did.
TEST(HostileArea, DirectorySwappedForALinkDuringRunsNeverLeadsElsewhere) {
  VESKAR_SKIP_IF(NeedsRoot("to give the uploader's files to another user"));
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir top, other;
  const std::string upload = top / "upload";
  MakeDir(upload);
  MakeDir(upload + "/sub");
  MakeArea(upload + "/sub", {Description()});
  MakeArea(other.path(), {Description("victim\r\n")});
  const FileState victim = StateOf(other / "FILE_ID.DIZ");
  ASSERT_EQ(symlink(other.path().c_str(), (upload + "/link").c_str()), 0);
  Chown(upload + "/link", kStranger);
  Chown(upload, kStranger);

  // The swaps made so far, counted by the swapper in memory it shares with the test.
  using Count = std::atomic<std::uint64_t>;
  static_assert(Count::is_always_lock_free);
  void* shared =
      mmap(nullptr, sizeof(Count), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Count* swaps = new (shared) Count(0);

  constexpr int kRounds = 3;
  int appended = 0, stopped = 0, raced = 0, otherEndings = 0, rounds = 0;
  while (raced == 0 && rounds < kRounds) {
    ++rounds;
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      const std::string a = upload + "/sub", b = upload + "/link";
      while (std::chrono::steady_clock::now() < end) {
        if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) _exit(2);
        swaps->fetch_add(1, std::memory_order_relaxed);
      }
      _exit(0);
    }
    int status = 0;
    while (waitpid(swapper, &status, WNOHANG) == 0) {
      const std::uint64_t swapsBefore = swaps->load();
      const RunResult run = veskar.Run({upload + "/sub"});
      if (swaps->load() != swapsBefore) ++raced;  // a swap landed while the run went on
      if (run.exitCode == 0) {
        ++appended;
      } else if (run.exitCode == 1 && run.out.empty() && run.err.empty()) {
        ++stopped;
      } else {
        ++otherEndings;
        ADD_FAILURE() << "exit " << run.exitCode << ": " << run.out << run.err;
      }
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "renameat2 RENAME_EXCHANGE failed";
  }
  std::cout << swaps->load() << " swaps in " << rounds << " round(s); " << raced
            << " runs raced with them; " << appended << " runs appended, " << stopped
            << " met the link and stopped\n";
  munmap(shared, sizeof(Count));
  EXPECT_GT(raced, 0) << "no swap landed while a run went on, in " << kRounds << " rounds";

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
  EXPECT_EQ(otherEndings, 0);
}

}  // namespace
}  // namespace veskar::test
