// The walk over a collection, on a scripted host whose directories change on cue: which
// directories it reaches, in which order, and how many it holds at once.
#include "run/collection_walk.h"

#include <gtest/gtest.h>

#include "support/scripted_host.h"

namespace veskar::test {
namespace {

// Records the areas the walk reaches, and the failures, as the walk names them.
class Recorder final : public AreaWork {
 public:
  std::vector<std::string> areas;
  std::vector<std::string> failures;
  int passes = 0;  // listings of an area

  void Area(Directory& dir, const std::string& path, FileVisitor& subdirectories) override {
    areas.push_back(path);
    ++passes;
    if (const DosError error = dir.List(subdirectories); error != kNoError) {
      Failed(path, RunError{error, ErrorSite::kAreaList});
    }
  }
  void Failed(const std::string& path, const RunError& error) override {
    failures.push_back(path + " " + std::to_string(error.number) + " " +
                       std::to_string(static_cast<std::uint32_t>(error.site)));
  }
  bool Stopped() const override { return false; }
};

// The walk's name of the directory `dir` below the top "/c/": its separators are the host's.
std::string Named(const std::string& dir) {
  std::string named = "/c/";
  for (std::size_t i = 3; i < dir.size(); ++i) named += dir[i];
  return named;
}

std::vector<std::string> Named(const std::vector<std::string>& dirs) {
  std::vector<std::string> named;
  for (const std::string& dir : dirs) named.push_back(Named(dir));
  return named;
}

class Walk : public ::testing::Test {
 protected:
  void Dirs(const std::vector<std::string>& dirs) {
    for (const std::string& dir : dirs) host.dirs[dir];
  }
  std::vector<std::string> Run(std::size_t batch = kSubdirectoryBatch) {
    Result<std::unique_ptr<Directory>> root = host.OpenDirectory("/c/");
    EXPECT_TRUE(root.ok());
    if (root.ok()) WalkCollection(host, std::move(*root), "/c/", recorder, batch);
    return recorder.areas;
  }

  ScriptedHost host;
  Recorder recorder;
};

TEST_F(Walk, ReachesEveryDirectoryBeforeTheOnesInItInTheOrderOfTheirNames) {
  Dirs(
      {"/c/b/", "/c/a/", "/c/a/y/", "/c/a/x/", "/c/a/x/deep/", "/c/b b/", "/c/B/", "/c/\xc3\xa9/"});
  host.files["/c/b/FILE_ID.DIZ"];
  host.files["/c/k/only a file inside"];
  EXPECT_EQ(Run(), Named({"/c/", "/c/B/", "/c/a/", "/c/a/x/", "/c/a/x/deep/", "/c/a/y/", "/c/b/",
                          "/c/b b/", "/c/k/", "/c/\xc3\xa9/"}));
  EXPECT_EQ(recorder.failures, std::vector<std::string>{});
  EXPECT_EQ(host.liveDirectories, 0);
}

TEST_F(Walk, PassesOverHiddenDirectoriesAndLinksToDirectories) {
  Dirs({"/c/.git/", "/c/.snapshot/daily/", "/c/a/.hidden/", "/c/area/"});
  host.dirs["/c/link/"].link = true;  // an uploader's link to an area elsewhere
  host.files["/c/link/FILE_ID.DIZ"];
  EXPECT_EQ(Run(), Named({"/c/", "/c/a/", "/c/area/"}));
}

TEST_F(Walk, NeverGoesIntoADirectoryAlreadyOnTheWay) {
  Dirs({"/c/a/", "/c/a/b/"});
  // Bind mounts of an ancestor: the same directory again, below itself.
  host.dirs["/c/a/b/loop/"].identity = host.DirIdentity("/c/a/");
  host.dirs["/c/a/top/"].identity = host.DirIdentity("/c/");
  // The same directory twice side by side is no loop: both are walked.
  host.dirs["/c/z/"].identity = host.DirIdentity("/c/a/b/");
  EXPECT_EQ(Run(), Named({"/c/", "/c/a/", "/c/a/b/", "/c/z/"}));
}

TEST_F(Walk, ManySubdirectoriesGoInBatchesOfBoundedSize) {
  std::vector<std::string> expected{"/c/"};
  for (int i = 0; i < 10; ++i) {
    const std::string dir = "/c/" + std::string(1, static_cast<char>('a' + i)) + "/";
    host.dirs[dir];
    expected.push_back(dir);
  }
  EXPECT_EQ(Run(3), Named(expected));
  EXPECT_EQ(recorder.passes, 11);  // one survey pass each; the root's later batches list only
}

TEST_F(Walk, NamesAddedOrRemovedBetweenBatchesAreNeitherLostTwiceNorWalkedTwice) {
  Dirs({"/c/a/", "/c/b/", "/c/c/", "/c/d/", "/c/e/"});
  host.dirs["/c/b/"].onOpen = [this] {
    host.dirs["/c/a1/"];  // before the place the walk is at: left for the next run
    host.dirs["/c/d1/"];  // after it: walked
    host.RemoveTree("/c/c/");
  };
  EXPECT_EQ(Run(2), Named({"/c/", "/c/a/", "/c/b/", "/c/d/", "/c/d1/", "/c/e/"}));
}

TEST_F(Walk, AreasRemovedOrReplacedWhileTheWalkIsNearArePassedOverSilently) {
  Dirs({"/c/a/", "/c/b/", "/c/c/", "/c/d/", "/c/e/"});
  host.files["/c/c/FILE_ID.DIZ"];
  host.dirs["/c/a/"].onOpen = [this] {
    host.RemoveTree("/c/b/");                 // gone
    host.dirs["/c/c/"].link = true;           // swapped for a link
    host.dirs["/c/d/"].identity = {9, 9, 9};  // another directory in its place
  };
  EXPECT_EQ(Run(), Named({"/c/", "/c/a/", "/c/e/"}));
  EXPECT_EQ(recorder.failures, std::vector<std::string>{});
}

TEST_F(Walk, ADirectoryThatCannotBeOpenedOrListedIsAFailureAndTheWalkGoesOn) {
  Dirs({"/c/a/", "/c/a/inner/", "/c/b/", "/c/c/", "/c/c/inner/"});
  host.dirs["/c/a/"].openError = kAccessDenied;
  host.dirs["/c/c/"].listError = kReadFault;
  EXPECT_EQ(Run(), Named({"/c/", "/c/b/", "/c/c/", "/c/c/inner/"}));
  EXPECT_EQ(recorder.failures, (std::vector<std::string>{Named("/c/a/") + " 5 196624",
                                                         Named("/c/c/") + " 161 196640"}));
}

TEST_F(Walk, TooManyOpenFilesLetsGoOfTheHeldDirectoriesAndTriesOnceMore) {
  Dirs({"/c/a/b/c/d/"});
  host.dirs["/c/a/b/c/d/"].openError = kTooManyOpenFiles;
  EXPECT_EQ(Run(), Named({"/c/", "/c/a/", "/c/a/b/", "/c/a/b/c/"}));
  EXPECT_EQ(recorder.failures, std::vector<std::string>{Named("/c/a/b/c/d/") + " 4 196624"});
}

// A deep tree with branches on the way: the walk holds the top, the directory it is in and at
// most the host's limit between them, and finds the others again when it comes back to them.
struct DepthCase {
  const char* name;
  std::size_t limit;
  bool parentsFollow;
};

void PrintTo(const DepthCase& c, std::ostream* os) {
  *os << c.name;
}

class DeepWalk : public Walk, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DeepWalk, HoldsABoundedNumberOfDirectoriesAtAnyDepth) {
  host.directoryLimit = GetParam().limit;
  std::vector<std::string> expected{"/c/"};
  std::string dir = "/c/";
  for (int level = 0; level < 60; ++level) {
    dir += 'd';
    dir += std::to_string(level);
    dir += '/';
    expected.push_back(dir);
    if (level % 7 == 3) host.dirs[dir + "zbranch/"];
  }
  host.dirs[dir];
  // The branches come after the chain below them: in name order, "d.." before "zbranch".
  std::vector<std::string> order;
  std::function<void(const std::string&)> add = [&](const std::string& at) {
    order.push_back(at);
    for (const std::string& next : expected) {
      if (next.size() > at.size() && next.rfind(at, 0) == 0 &&
          next.find('/', at.size()) == next.size() - 1) {
        add(next);
      }
    }
    if (host.dirs.count(at + "zbranch/")) order.push_back(at + "zbranch/");
  };
  add("/c/");
  EXPECT_EQ(Run(), Named(order));
  EXPECT_LE(host.mostLiveDirectories, static_cast<int>(GetParam().limit) + 3);
  EXPECT_EQ(host.liveDirectories, 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, DeepWalk,
                         ::testing::Values(DepthCase{"NoneHeldGoingUpByParents", 0, true},
                                           DepthCase{"NoneHeldFoundFromTheTop", 0, false},
                                           DepthCase{"ThreeHeldGoingUpByParents", 3, true},
                                           DepthCase{"ThreeHeldFoundFromTheTop", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A directory let go of, and then replaced on the way back to it, is not found again: the rest
// of it is passed over, and nothing but the collection is reached.
TEST_F(Walk, ADirectoryReplacedWhileLetGoOfIsNotWalkedFurther) {
  host.directoryLimit = 0;
  Dirs({"/c/a/b/c/", "/c/a/x/", "/c/z/"});
  host.dirs["/c/a/b/c/"].onOpen = [this] { host.dirs["/c/a/"].identity = {7, 7, 7}; };
  EXPECT_EQ(Run(), Named({"/c/", "/c/a/", "/c/a/b/", "/c/a/b/c/", "/c/z/"}));
  EXPECT_EQ(recorder.failures, std::vector<std::string>{});
}

TEST(SubdirectoryBatch, KeepsTheFirstNamesAfterTheLastInByteOrder) {
  const std::string after = "b";
  SubdirectoryBatch batch(&after, 2);
  for (const char* name : {"d", "a", "\xc3\xa9", "c", "b", "e", "c"}) {
    if (batch.WantsDirectory(name)) batch.VisitDirectory(FoundDirectory{name, {}});
  }
  EXPECT_TRUE(batch.More());
  std::vector<std::string> names;
  for (const auto& entry : batch.TakeInOrder()) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"c", "d"}));

  SubdirectoryBatch all(nullptr, 8);
  for (const char* name : {"z", "y", "y"}) {
    if (all.WantsDirectory(name)) all.VisitDirectory(FoundDirectory{name, {}});
  }
  EXPECT_FALSE(all.More());
  EXPECT_EQ(all.TakeInOrder().size(), 2u);  // a name listed twice is walked once
}

}  // namespace
}  // namespace veskar::test
