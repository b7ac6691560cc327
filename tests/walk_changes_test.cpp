// A real walk over a collection on real directories, changed while it goes: an area removed or
// swapped for a link before the walk comes to it, the area it is in moved away and a link put
// in its place, the directory above it moved. The walk goes on, and nothing outside is reached;
// a directory it had closed and cannot find again is a failure of its own.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "run/run_sequence.h"
#include "support/area.h"
#include "support/changing_host.h"
#include "support/program.h"

namespace veskar::test {
namespace {

const std::string kDesc(kDescBytes);
const std::string kAdded = kDesc + "Added 99-08-15\r\n";

void PutArea(const std::string& dir) {
  MakeDir(dir);
  WriteFile(dir + "/FILE_ID.DIZ", kDesc);
  SetModified(dir + "/FILE_ID.DIZ", kDescTime);
}

struct WalkChange {
  const char* name;
  std::vector<std::string> areas;  // below the top, made in this order
  std::string trigger;             // the change comes as the walk opens this name
  std::function<void(const std::string& root, const std::string& outside)> change;
  int directoryLimit;
  std::vector<std::string> appended;   // descriptions (from the top) that get the text
  std::vector<std::string> untouched;  // and those that keep their bytes and date
  std::string notFoundAgain = "";      // the directory (from the top) the walk reports, if any
};

void PrintTo(const WalkChange& c, std::ostream* os) {
  *os << c.name;
}

class WalkChanges : public ::testing::TestWithParam<WalkChange> {};

TEST_P(WalkChanges, TheWalkGoesOnAndReachesNothingOutside) {
  const WalkChange& c = GetParam();
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir top, outside;
  const std::string root = top / "files";
  MakeDir(root);
  for (const std::string& area : c.areas) PutArea(root + "/" + area);
  WriteFile(outside / "FILE_ID.DIZ", kDesc);
  SetModified(outside / "FILE_ID.DIZ", kDescTime);
  const FileState outsideBefore = StateOf(outside / "FILE_ID.DIZ");

  ChangingHost host(veskar.program(), When::kBeforeOpen, nullptr);
  host.directoryLimit = c.directoryLimit;
  bool changed = false;
  host.onSubdirectory = [&](std::string_view name) {
    if (changed || name != c.trigger) return;
    changed = true;
    c.change(root, outside.path());
  };
  const int exitCode = RunVeskar(host, {"--recursive", root, "-"});
  EXPECT_TRUE(changed) << "the walk never came to " << c.trigger;
  if (c.notFoundAgain.empty()) {
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(host.output, "");
  } else {
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(host.output, "veskar: " + root + "/" + c.notFoundAgain +
                               ": Runtime error 003 at 0003:0010 (path not found)\n");
  }
  EXPECT_EQ(StateOf(outside / "FILE_ID.DIZ"), outsideBefore);
  for (const std::string& desc : c.appended) {
    EXPECT_EQ(StateOf(root + "/" + desc), (FileState{kAdded, kDescTime})) << desc;
  }
  for (const std::string& desc : c.untouched) {
    EXPECT_EQ(StateOf(root + "/" + desc), (FileState{kDesc, kDescTime})) << desc;
  }
}

// Moves `from` away to `to` and puts a link to `target` in its place.
void SwapForALink(const std::string& from, const std::string& to, const std::string& target) {
  ASSERT_EQ(rename(from.c_str(), to.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), from.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WalkChanges,
    ::testing::Values(
        WalkChange{"AreasRemovedOrSwappedForALinkBeforeTheWalkComesToThem",
                   {"a", "b", "c", "d"},
                   "a",
                   [](const std::string& root, const std::string& outside) {
                     SwapForALink(root + "/b", root + "/../b-away", outside);
                     RemoveTree(root + "/c");
                   },
                   -1,
                   {"a/FILE_ID.DIZ", "d/FILE_ID.DIZ"},
                   {"../b-away/FILE_ID.DIZ"}},
        // Held, the area goes on being walked where it is now.
        WalkChange{"TheAreaItIsInSwappedForALink",
                   {"a", "a/inner", "a/z", "y"},
                   "inner",
                   [](const std::string& root, const std::string& outside) {
                     SwapForALink(root + "/a", root + "/a-away", outside);
                   },
                   -1,
                   {"y/FILE_ID.DIZ", "a-away/inner/FILE_ID.DIZ", "a-away/z/FILE_ID.DIZ"},
                   {}},
        // Closed for the one below it, the area is looked for again by its name, where the
        // link is now: a failure, and the rest of it (z) is not walked.
        WalkChange{"TheAreaItIsInSwappedForALinkWhileClosed",
                   {"a", "a/inner", "a/z", "y"},
                   "inner",
                   [](const std::string& root, const std::string& outside) {
                     SwapForALink(root + "/a", root + "/a-away", outside);
                   },
                   0,
                   {"y/FILE_ID.DIZ", "a-away/inner/FILE_ID.DIZ"},
                   {"a-away/z/FILE_ID.DIZ"},
                   "a/"},
        // Moved while closed, with nothing more to do in it: not looked for again.
        WalkChange{
            "TheDirectoryAboveMovedWhileClosed",
            {"a", "a/inner", "a/inner/deep", "a/z"},
            "deep",
            [](const std::string& root, const std::string& outside) {
              ASSERT_EQ(rename((root + "/a/inner").c_str(), (root + "/moved").c_str()), 0);
              ASSERT_EQ(symlink(outside.c_str(), (root + "/a/inner").c_str()), 0);
            },
            0,
            {"a/FILE_ID.DIZ", "moved/FILE_ID.DIZ", "moved/deep/FILE_ID.DIZ", "a/z/FILE_ID.DIZ"},
            {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar::test
