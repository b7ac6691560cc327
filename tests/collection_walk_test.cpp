// The walk over a collection, on a scripted host whose directories change on cue: which
// directories it reaches, in which order, how often it lists each, how many it holds open at
// once, and what it reports of a directory it cannot open or find again.
#include "run/collection_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/scripted_host.h"

namespace veskar::test {
namespace {

using test::PrintTo;

// What the walk did with its directories, seen through a wrapper around each of the scripted
// host's: how often each was listed and opened, how many were open at once, and the listings'
// subdirectories handed on in an order of the test's.
struct Watch {
  std::map<std::string, int> listings;  // by the scripted host's path
  std::map<std::string, int> opens;     // each attempt, failed ones too
  bool reversed = false;                // a listing yields its subdirectories last name first
  int times = 1;                        // and each of them so many times
  int descriptors = -1;  // opens while this many are open fail with kTooManyOpenFiles (-1: none)
  int tooMany = 0;       // opens that failed so
  int open = 0;          // directories open now, and the most that were at once
  int most = 0;
};

// Hands a listing's files straight on, and its subdirectories once the listing is done, as the
// watch asks.
class Relay final : public FileVisitor {
 public:
  explicit Relay(FileVisitor& to) : to_(to) {}
  bool KeepsHandle(std::string_view name) const override { return to_.KeepsHandle(name); }
  void Visit(const FoundFile& file) override { to_.Visit(file); }
  bool WantsDirectories() const override { return to_.WantsDirectories(); }
  void VisitDirectory(const FoundDirectory& directory) override {
    found_.push_back({std::string(directory.name), directory.identity});
  }
  void Finish(const Watch& watch) {
    if (watch.reversed) std::reverse(found_.begin(), found_.end());
    for (int i = 0; i < watch.times; ++i) {
      for (const auto& [name, identity] : found_)
        to_.VisitDirectory(FoundDirectory{name, identity});
    }
  }

 private:
  FileVisitor& to_;
  std::vector<std::pair<std::string, FileIdentity>> found_;
};

class WatchedDirectory final : public Directory {
 public:
  WatchedDirectory(Watch& watch, std::unique_ptr<Directory> real, std::string path)
      : watch_(watch), real_(std::move(real)), path_(std::move(path)) {
    watch_.most = std::max(watch_.most, ++watch_.open);
  }
  ~WatchedDirectory() override { --watch_.open; }

  DosError List(FileVisitor& visitor) override {
    ++watch_.listings[path_];
    Relay relay(visitor);
    const DosError error = real_->List(relay);
    relay.Finish(watch_);
    return error;
  }
  FileIdentity Identity() const override { return real_->Identity(); }
  Result<std::unique_ptr<Directory>> OpenSubdirectory(const Entry& entry) override {
    const std::string path = path_ + entry.name + "/";
    ++watch_.opens[path];
    if (watch_.descriptors >= 0 && watch_.open >= watch_.descriptors) {
      ++watch_.tooMany;
      return Result<std::unique_ptr<Directory>>::Failure(kTooManyOpenFiles);
    }
    Result<std::unique_ptr<Directory>> opened = real_->OpenSubdirectory(entry);
    if (!opened.ok()) return opened;
    return std::unique_ptr<Directory>(
        std::make_unique<WatchedDirectory>(watch_, std::move(*opened), path));
  }
  Result<std::unique_ptr<OpenFile>> OpenDescription(const Entry& entry,
                                                    DescriptionAccess access) override {
    return real_->OpenDescription(entry, access);
  }

 private:
  Watch& watch_;
  std::unique_ptr<Directory> real_;
  std::string path_;
};

// Records the areas the walk reaches and the failures it reports, as it names them. Each area's
// work is one listing, as the collection run's is.
class Recorder final : public AreaWork {
 public:
  std::vector<std::string> areas;
  std::vector<std::string> failures;
  std::size_t stopAfter = 0;  // areas after which the work says stop (0: never)

  void Area(Directory& dir, const std::string& path, FileVisitor& subdirectories) override {
    areas.push_back(path);
    const DosError listed = dir.List(subdirectories);
    if (listed != kNoError) listFailures.push_back(path);
  }
  void Failed(const std::string& path, const RunError& error) override {
    char site[16];
    std::snprintf(site, sizeof site, "%08X", static_cast<unsigned>(error.site));
    failures.push_back(path + " " + std::to_string(error.number) + " " + site);
  }
  bool Stopped() const override { return stopAfter != 0 && areas.size() >= stopAfter; }

  std::vector<std::string> listFailures;  // the work's own: not the walk's to report
};

class Walk : public ::testing::Test {
 protected:
  void Dirs(const std::vector<std::string>& dirs) {
    for (const std::string& dir : dirs) host.dirs[dir];
  }

  // The walk's name of the directory `dir` below the top "/c/": its separators are the host's.
  std::string Named(const std::string& dir) const {
    std::string named = "/c/";
    const char separator = host.conventions().pathSeparator;
    for (std::size_t i = 3; i < dir.size(); ++i) named += dir[i] == '/' ? separator : dir[i];
    return named;
  }
  std::vector<std::string> Names(const std::vector<std::string>& dirs) const {
    std::vector<std::string> named;
    for (const std::string& dir : dirs) named.push_back(Named(dir));
    return named;
  }

  std::vector<std::string> Run() {
    Result<std::unique_ptr<Directory>> root = host.OpenDirectory("/c/");
    EXPECT_TRUE(root.ok());
    if (root.ok()) {
      WalkCollection(host, std::make_unique<WatchedDirectory>(watch, std::move(*root), "/c/"),
                     "/c/", recorder);
    }
    EXPECT_EQ(watch.open, 0) << "directories left open";
    return recorder.areas;
  }

  ScriptedHost host;
  Watch watch;
  Recorder recorder;
};

// However a listing orders its subdirectories, and if it yields one twice (a directory changing
// while it is read), the walk goes into each once, in the order of the names.
struct OrderCase {
  const char* name;
  bool reversed;
  int times;
};

class WalkOrder : public Walk, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(WalkOrder, ReachesEveryDirectoryOnceBeforeTheOnesInItInTheOrderOfTheirNames) {
  watch.reversed = GetParam().reversed;
  watch.times = GetParam().times;
  Dirs(
      {"/c/b/", "/c/a/", "/c/a/y/", "/c/a/x/", "/c/a/x/deep/", "/c/b b/", "/c/B/", "/c/\xc3\xa9/"});
  host.files["/c/b/FILE_ID.DIZ"];
  host.files["/c/k/only a file inside"];
  EXPECT_EQ(Run(), Names({"/c/", "/c/B/", "/c/a/", "/c/a/x/", "/c/a/x/deep/", "/c/a/y/", "/c/b/",
                          "/c/b b/", "/c/k/", "/c/\xc3\xa9/"}));
  EXPECT_EQ(recorder.failures, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Listings, WalkOrder,
                         ::testing::Values(OrderCase{"InNameOrder", false, 1},
                                           OrderCase{"LastNameFirst", true, 1},
                                           OrderCase{"EachTwice", true, 2}),
                         CaseName());

// A directory of many subdirectories is listed once, not once for each batch of them: the walk
// keeps all their names from the one listing of its area.
TEST_F(Walk, ListsEachDirectoryOnceWhateverItHolds) {
  watch.reversed = true;
  std::vector<std::string> expected{"/c/"};
  for (int i = 0; i < 5000; ++i) {
    const std::string dir = "/c/d" + std::to_string(i) + "/";
    host.dirs[dir];
    expected.push_back(dir);
  }
  host.dirs["/c/d7/inner/"];
  expected.push_back("/c/d7/inner/");
  std::sort(expected.begin() + 1, expected.end());  // by bytes: d0, d1, d10, d100, ...
  EXPECT_EQ(Run(), Names(expected));
  EXPECT_EQ(watch.listings.size(), expected.size());
  for (const auto& [dir, listings] : watch.listings) EXPECT_EQ(listings, 1) << dir;
}

TEST_F(Walk, PassesOverHiddenDirectoriesAndLinksToDirectories) {
  Dirs({"/c/.git/", "/c/.snapshot/daily/", "/c/a/.hidden/", "/c/area/"});
  host.dirs["/c/link/"].link = true;  // an uploader's link to an area elsewhere
  host.files["/c/link/FILE_ID.DIZ"];
  EXPECT_EQ(Run(), Names({"/c/", "/c/a/", "/c/area/"}));
}

TEST_F(Walk, NeverGoesIntoADirectoryAlreadyOnTheWay) {
  Dirs({"/c/a/", "/c/a/b/"});
  // Bind mounts of an ancestor: the same directory again, below itself.
  host.dirs["/c/a/b/loop/"].identity = host.DirIdentity("/c/a/");
  host.dirs["/c/a/top/"].identity = host.DirIdentity("/c/");
  // The same directory twice side by side is no loop: both are walked.
  host.dirs["/c/z/"].identity = host.DirIdentity("/c/a/b/");
  EXPECT_EQ(Run(), Names({"/c/", "/c/a/", "/c/a/b/", "/c/z/"}));
  EXPECT_EQ(watch.opens.count("/c/a/b/loop/"), 0u);
  EXPECT_EQ(watch.opens.count("/c/a/top/"), 0u);
}

TEST_F(Walk, AreasRemovedOrReplacedBeforeTheWalkComesToThemArePassedOverSilently) {
  Dirs({"/c/a/", "/c/b/", "/c/c/", "/c/d/", "/c/e/"});
  host.files["/c/c/FILE_ID.DIZ"];
  host.dirs["/c/a/"].onOpen = [this] {
    host.RemoveTree("/c/b/");                 // gone
    host.dirs["/c/c/"].link = true;           // swapped for a link
    host.dirs["/c/d/"].identity = {9, 9, 9};  // another directory in its place
    host.dirs["/c/a1/"];                      // added behind the walk: for the next run
  };
  EXPECT_EQ(Run(), Names({"/c/", "/c/a/", "/c/e/"}));
  EXPECT_EQ(recorder.failures, std::vector<std::string>{});
}

// A directory that cannot be opened is the walk's failure; one whose listing fails part way is
// the area work's, and the walk goes into the subdirectories that listing gave.
TEST_F(Walk, ADirectoryThatCannotBeOpenedIsAFailureAndTheWalkGoesOn) {
  Dirs({"/c/a/", "/c/a/inner/", "/c/b/", "/c/c/", "/c/c/inner/"});
  host.dirs["/c/a/"].openError = kAccessDenied;
  host.dirs["/c/c/"].listError = kReadFault;
  EXPECT_EQ(Run(), Names({"/c/", "/c/b/", "/c/c/", "/c/c/inner/"}));
  EXPECT_EQ(recorder.failures, std::vector<std::string>{Named("/c/a/") + " 5 00030010"});
  EXPECT_EQ(recorder.listFailures, std::vector<std::string>{Named("/c/c/")});
}

TEST_F(Walk, EndsWhenTheWorkSaysStop) {
  Dirs({"/c/a/", "/c/a/b/", "/c/c/"});
  recorder.stopAfter = 2;
  EXPECT_EQ(Run(), Names({"/c/", "/c/a/"}));
  EXPECT_EQ(watch.opens.count("/c/a/b/"), 0u);
}

// Out of descriptors, the walk closes every directory but the top and the one it opens from
// and tries once more: an open that fails again is that directory's failure.
TEST_F(Walk, TooManyOpenFilesClosesTheOthersAndTriesOnceMore) {
  Dirs({"/c/a/b/c/d/"});
  host.dirs["/c/a/b/c/d/"].openError = kTooManyOpenFiles;
  EXPECT_EQ(Run(), Names({"/c/", "/c/a/", "/c/a/b/", "/c/a/b/c/"}));
  EXPECT_EQ(recorder.failures, std::vector<std::string>{Named("/c/a/b/c/d/") + " 4 00030010"});
  EXPECT_EQ(watch.opens["/c/a/b/c/d/"], 2);
}

// A process with fewer descriptors than the host's limit allows for: each open that runs out
// succeeds once the others are closed, on the way down and when a closed directory is found
// again, and the walk misses nothing.
TEST_F(Walk, TooManyOpenFilesOnTheWayDownOrBackIsOvercome) {
  host.directoryLimit = 8;
  watch.descriptors = 4;
  std::vector<std::string> expected{"/c/"};
  std::string dir = "/c/";
  for (int level = 0; level < 8; ++level) {
    dir += std::string("d") + std::to_string(level) + "/";
    expected.push_back(dir);
  }
  host.dirs[dir];
  for (int level = 8; level >= 0; --level) {
    // Below each level, a branch after the chain: the walk comes back for it.
    const std::string at = expected[static_cast<std::size_t>(level)];
    host.dirs[at + "zbranch/"];
    expected.push_back(at + "zbranch/");
  }
  EXPECT_EQ(Run(), Names(expected));
  EXPECT_EQ(recorder.failures, std::vector<std::string>{});
  EXPECT_GT(watch.tooMany, 0);
}

// A deep tree with branches on the way: the walk holds the top, the directory it is in and at
// most the host's limit between them, and finds the others again when it comes back to them.
// While it opens a directory, the one it opens from is still open: one more for a moment.
struct DepthCase {
  const char* name;
  std::size_t limit;
  bool opensEachOnce;  // the limit leaves room for the whole way down: none found again
};

class DeepWalk : public Walk, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DeepWalk, HoldsABoundedNumberOfDirectoriesAtAnyDepth) {
  host.directoryLimit = GetParam().limit;
  std::vector<std::string> chain{"/c/"};
  std::string dir = "/c/";
  for (int level = 0; level < 60; ++level) {
    dir += 'd';
    dir += std::to_string(level);
    dir += '/';
    chain.push_back(dir);
    if (level % 7 == 3) host.dirs[dir + "zbranch/"];
  }
  host.dirs[dir];
  // The branches come after the chain below them: in name order, "d.." before "zbranch".
  std::vector<std::string> order;
  std::function<void(std::size_t)> add = [&](std::size_t level) {
    order.push_back(chain[level]);
    if (level + 1 < chain.size()) add(level + 1);
    if (host.dirs.count(chain[level] + "zbranch/")) order.push_back(chain[level] + "zbranch/");
  };
  add(0);
  EXPECT_EQ(Run(), Names(order));
  EXPECT_EQ(recorder.failures, std::vector<std::string>{});
  EXPECT_LE(watch.most, static_cast<int>(GetParam().limit) + 3);
  const bool openedOnce = std::all_of(watch.opens.begin(), watch.opens.end(),
                                      [](const auto& opens) { return opens.second == 1; });
  EXPECT_EQ(openedOnce, GetParam().opensEachOnce);
}

INSTANTIATE_TEST_SUITE_P(Limits, DeepWalk,
                         ::testing::Values(DepthCase{"NoneHeld", 0, false},
                                           DepthCase{"ThreeHeld", 3, false},
                                           DepthCase{"AllHeld", 100, true}),
                         CaseName());

// Over the limit, the walk closes first a directory it has nothing more to do in: here q, done
// once r is its last, rather than p, which the walk comes back to for s.
TEST_F(Walk, KeepsOpenTheDirectoriesItHasMoreToDoIn) {
  host.directoryLimit = 1;
  Dirs({"/c/p/q/r/", "/c/p/s/"});
  EXPECT_EQ(Run(), Names({"/c/", "/c/p/", "/c/p/q/", "/c/p/q/r/", "/c/p/s/"}));
  EXPECT_EQ(watch.opens["/c/p/"], 1);
  EXPECT_LE(watch.most, 1 + 3);
}

// A directory changed while the walk was below it: where the walk closed it and has more to do
// in it, it finds it again by name and must find the directory it was; one moved, replaced or
// no longer opening is a failure with its path (kPathNotFound for anything but an error of the
// open), and the rest below it is not walked. Where the walk held it, or had nothing more to do
// in it, nothing is amiss.
struct FindAgainCase {
  const char* name;
  std::size_t limit;
  std::vector<std::string> dirs;
  std::string trigger;  // the change comes as the walk opens this directory
  std::function<void(ScriptedHost&)> change;
  std::vector<std::string> areas;
  std::vector<std::string> failures;
};

class FindAgain : public Walk, public ::testing::WithParamInterface<FindAgainCase> {};

TEST_P(FindAgain, ADirectoryNotFoundAgainIsAFailureAndNothingElseIsReached) {
  const FindAgainCase& c = GetParam();
  host.directoryLimit = c.limit;
  Dirs(c.dirs);
  host.dirs[c.trigger].onOpen = [&] { c.change(host); };
  EXPECT_EQ(Run(), Names(c.areas));
  std::vector<std::string> failures;
  for (const std::string& failure : c.failures) failures.push_back(Named(failure));
  EXPECT_EQ(recorder.failures, failures);
}

// Renames the directory `from` to `to`, both ending in '/': it and every directory in it keep
// their identities, and their callbacks (one of which may be running).
void Rename(ScriptedHost& host, const std::string& from, const std::string& to) {
  std::vector<std::string> dirs;
  const auto inside = [&](const std::string& path) {
    for (std::size_t slash = from.size() - 1; slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      dirs.push_back(path.substr(0, slash + 1));
    }
  };
  for (const auto& entry : host.dirs) {
    if (entry.first.rfind(from, 0) == 0) inside(entry.first);
  }
  for (const auto& entry : host.files) {
    if (entry.first.rfind(from, 0) == 0) inside(entry.first.substr(0, entry.first.rfind('/') + 1));
  }
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  for (const std::string& path : dirs) host.dirs[path].identity = host.DirIdentity(path);
  for (const std::string& path : dirs) {
    auto node = host.dirs.extract(path);
    node.key() = to + path.substr(from.size());
    host.dirs.insert(std::move(node));
  }
  std::vector<std::string> files;
  for (const auto& entry : host.files) {
    if (entry.first.rfind(from, 0) == 0) files.push_back(entry.first);
  }
  for (const std::string& path : files) {
    auto node = host.files.extract(path);
    node.key() = to + path.substr(from.size());
    host.files.insert(std::move(node));
  }
}

const std::vector<std::string> kBranches{"/c/a/b/c/", "/c/a/x/", "/c/z/"};
const std::vector<std::string> kBranchesReached{"/c/", "/c/a/", "/c/a/b/", "/c/a/b/c/", "/c/z/"};

INSTANTIATE_TEST_SUITE_P(
    Changes, FindAgain,
    ::testing::Values(
        FindAgainCase{"ReplacedByAnotherDirectory",
                      0,
                      kBranches,
                      "/c/a/b/c/",
                      [](ScriptedHost& h) {
                        h.dirs["/c/a/"].identity = {7, 7, 7};
                      },
                      kBranchesReached,
                      {"/c/a/ 3 00030010"}},
        FindAgainCase{"SwappedForALink",
                      0,
                      kBranches,
                      "/c/a/b/c/",
                      [](ScriptedHost& h) { h.dirs["/c/a/"].link = true; },
                      kBranchesReached,
                      {"/c/a/ 3 00030010"}},
        FindAgainCase{"RenamedAway",
                      0,
                      kBranches,
                      "/c/a/b/c/",
                      [](ScriptedHost& h) { Rename(h, "/c/a/", "/c/moved/"); },
                      kBranchesReached,
                      {"/c/a/ 3 00030010"}},
        FindAgainCase{"NoLongerOpening",
                      0,
                      kBranches,
                      "/c/a/b/c/",
                      [](ScriptedHost& h) { h.dirs["/c/a/"].openError = kAccessDenied; },
                      kBranchesReached,
                      {"/c/a/ 5 00030010"}},
        // The walk has more to do in b, and finds a, above it, replaced on the way back to it.
        FindAgainCase{"TheOneAboveReplaced",
                      0,
                      {"/c/a/b/c/", "/c/a/b/d/", "/c/z/"},
                      "/c/a/b/c/",
                      [](ScriptedHost& h) {
                        h.dirs["/c/a/"].identity = {7, 7, 7};
                      },
                      kBranchesReached,
                      {"/c/a/ 3 00030010"}},
        FindAgainCase{"ReplacedWithNothingMoreToDoInIt",
                      0,
                      {"/c/a/b/", "/c/z/"},
                      "/c/a/b/",
                      [](ScriptedHost& h) {
                        h.dirs["/c/a/"].identity = {7, 7, 7};
                      },
                      {"/c/", "/c/a/", "/c/a/b/", "/c/z/"},
                      {}},
        FindAgainCase{"ReplacedWhileHeld",
                      8,
                      kBranches,
                      "/c/a/b/c/",
                      [](ScriptedHost& h) {
                        h.dirs["/c/a/"].identity = {7, 7, 7};
                      },
                      {"/c/", "/c/a/", "/c/a/b/", "/c/a/b/c/", "/c/a/x/", "/c/z/"},
                      {}}),
    CaseName());

}  // namespace
}  // namespace veskar::test
