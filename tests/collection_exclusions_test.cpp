// --exclude and --exclude-from over real directories, on every host: names left out at any
// depth, a path below the top, a pattern file with comments and either line end; an area that
// fails every night kept out of the mail; a pattern file that cannot be read changing nothing.
// As root on POSIX, a run as another user shows that an area left out is not even opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/collection.h"
#include "support/other_user.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

const std::string kText = "Added 99-08-15\r\n";

// Whether the run gave the area `area` of `root` its text (else it left it as it was).
bool Appended(const std::string& root, const std::string& area) {
  return StateOf(root + "/" + area + "/FILE_ID.DIZ") ==
         FileState{"desc\r\n" + kText, AtHostPrecision(kDescTime)};
}

TEST(CollectionExclusions, NamesAtAnyDepthPathsBelowTheTopAndAPatternFile) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  MakeSimpleAreas(root.path(), {"util", "incoming", "util/incoming", "util/incoming/deep", "games",
                                "games/old", "pc", "pc/games", "pc/games/old", "old", "pc/old",
                                "demos", "demos/1999.bak", "demos/2000"});
  WriteFile(veskar.FilePath("exclude"),
            "# the areas the nightly run leaves alone\r\n"
            "incoming\r\n"
            "\r\n"
            "*.bak\n"
            "   # a comment only where the line begins with it: this is a pattern\n"
            "/old\n");
  const std::map<std::string, FileState> before = FilesBelow(root.path());

  const RunResult run = veskar.Run({"-r", "--exclude-from", HostPath(veskar.FilePath("exclude")),
                                    "--exclude", "games/old", HostPath(root.path()), "-"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out + run.err, "");
  for (const char* area : {"util", "games", "pc", "pc/games", "pc/old", "demos", "demos/2000"}) {
    EXPECT_TRUE(Appended(root.path(), area)) << area;
  }
  for (const char* area : {"incoming", "util/incoming", "util/incoming/deep", "games/old",
                           "pc/games/old", "old", "demos/1999.bak"}) {
    const std::string desc = std::string("/") + area + "/FILE_ID.DIZ";
    EXPECT_EQ(StateOf(root.path() + desc), before.at(desc)) << area;
  }
}

TEST(CollectionExclusions, NamesMatchAsTheHostsFileSystemComparesThem) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  MakeSimpleAreas(root.path(), {"Incoming", "Games", "Games/Old"});
  const RunResult run = veskar.Run(
      {"-r", "--exclude", "incoming", "--exclude", "games/old", HostPath(root.path()), "-"});
  EXPECT_EQ(run.exitCode, 0);
  // Windows names match in any letter case, POSIX ones only as they are.
  EXPECT_EQ(Appended(root.path(), "Incoming"), !kWindowsProgram);
  EXPECT_EQ(Appended(root.path(), "Games/Old"), !kWindowsProgram);
  EXPECT_TRUE(Appended(root.path(), "Games"));
}

// A known permanent failure (here a read-only description) fills the mail every night until the
// area is left out.
TEST(CollectionExclusions, AnAreaLeftOutGivesNoFailureLine) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  MakeSimpleAreas(root.path(), {"a", "category", "z"});
  ASSERT_EQ(chmod((root / "category/FILE_ID.DIZ").c_str(), 0444), 0);
  const RunResult failing = veskar.Run({"-r", HostPath(root.path()), "-"});
  EXPECT_EQ(failing.exitCode, 5);
  EXPECT_NE(failing.err.find("category"), std::string::npos) << failing.err;

  const RunResult left = veskar.Run({"-r", "--exclude", "category", HostPath(root.path()), "-"});
  EXPECT_EQ(left.exitCode, 0);
  EXPECT_EQ(left.out + left.err, "");
  EXPECT_EQ(ReadFile(root / "z/FILE_ID.DIZ"), "desc\r\n" + kText + kText);
}

TEST(CollectionExclusions, APatternFileThatCannotBeReadChangesNothing) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  MakeSimpleAreas(root.path(), {"a", "b"});
  const std::map<std::string, FileState> before = FilesBelow(root.path());
  const std::string missing = HostPath(root / "no such file");
  const RunResult run = veskar.Run({"-r", "--exclude-from", missing, HostPath(root.path()), "-"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "veskar: --exclude-from " + missing + ": cannot be read: file not found\n");
  EXPECT_EQ(FilesBelow(root.path()), before);
}

// The user the run is made as cannot open the area "private": left out, it is not even tried.
TEST(CollectionExclusions, AnAreaLeftOutIsNotOpened) {
  VESKAR_SKIP_IF(ShowsAnotherHost(Hosts::kPosix));
  VESKAR_SKIP_IF(NeedsRoot("to run as another user"));
  const ReachableDir scratch;
  Installation veskar("veskar", scratch.path());
  veskar.SetTemplate("Added &D\r\n");
  ASSERT_EQ(chmod(veskar.ProgramDir().c_str(), 0755), 0);
  TempDir root(scratch.path());
  MakeSimpleAreas(root.path(), {"open", "private"});
  for (const std::string& path : {root.path(), root / "open", root / "open/FILE_ID.DIZ"}) {
    ASSERT_EQ(lchown(path.c_str(), kUnprivileged, kUnprivileged), 0) << path;
  }
  ASSERT_EQ(chmod((root / "private").c_str(), 0700), 0);  // root's
  const RunOptions options = RunAs(kUnprivileged, scratch);
  const RunResult tried = veskar.Run({"-r", root.path(), "-"}, options);
  EXPECT_EQ(tried.exitCode, 5) << tried.err;
  EXPECT_EQ(tried.err, "veskar: " + root.path() +
                           "/private/: Runtime error 005 at 0003:0010 (its permissions keep this "
                           "user out)\n");

  const RunResult left = veskar.Run({"-r", "--exclude", "private", root.path(), "-"}, options);
  EXPECT_EQ(left.exitCode, 0);
  EXPECT_EQ(left.out + left.err, "");
  EXPECT_EQ(ReadFile(root / "open/FILE_ID.DIZ"), "desc\r\n" + kText + kText);
}

}  // namespace
}  // namespace veskar::test
