// A real run on real files, with one change made to the disk between two steps of the run,
// where no outside process could be timed to make it (see ChangingHost).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/host.h"
#include "run/run_sequence.h"
#include "support/area.h"
#include "support/changing_host.h"
#include "support/program.h"

namespace veskar::test {
namespace {

const HostTime kDescTime{UtcSeconds(1999, 8, 15, 14, 30, 0), 999};
const std::string kText = "Added 990815\r\n";

// The places a case works with: the area the run is given, a second area of someone else's
// with its own description (the victim of a swap), and a directory elsewhere.
struct Places {
  std::string area;
  std::string other;
  std::string elsewhere;
  std::string Desc() const { return area + "/FILE_ID.DIZ"; }
  std::string OtherDesc() const { return other + "/FILE_ID.DIZ"; }
};

// Watches a path for opens (an O_PATH look at it is none); the tests show that what is no
// longer the surveyed file is never opened.
class OpenWatch {
 public:
  void Watch(const std::string& path) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool watching() const { return fd_ >= 0; }
  bool Opened() const {
    char events[4096];
    return fd_ >= 0 && read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_ = -1;
};

struct StepCase {
  const char* name;
  When when;
  // Changes the places after the survey; may watch a new entry for opens.
  std::function<void(const Places&, OpenWatch&)> change;
  int exitCode;
  std::string output;
  // What the case leaves, checked with EXPECTs; `before` is the description as surveyed.
  std::function<void(const Places&, const FileState& before)> check;
};

void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name;
}

class BetweenSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(BetweenSteps, WritesOnlyTheSurveyedFileAndKeepsOtherBytes) {
  const StepCase& c = GetParam();
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area, other, elsewhere;
  const Places places{area.path(), other.path(), elsewhere.path()};
  WriteFile(places.Desc(), "desc\r\n");
  SetModified(places.Desc(), kDescTime);
  WriteFile(area / "A.ZIP", "a");
  WriteFile(places.OtherDesc(), "other\r\n");
  SetModified(places.OtherDesc(), kDescTime);
  const FileState before = StateOf(places.Desc());
  const FileState otherBefore = StateOf(places.OtherDesc());

  OpenWatch watch;
  bool skipped = false;
  ChangingHost host(veskar.program(), c.when, [&] {
    try {
      c.change(places, watch);
    } catch (const std::exception& e) {
      skipped = true;
      std::cout << "skipped: " << e.what() << "\n";
    }
  });
  const int exitCode = RunVeskar(host, {area.path()});
  if (skipped) GTEST_SKIP() << "the change cannot be made here";

  EXPECT_EQ(exitCode, c.exitCode);
  EXPECT_EQ(host.output, c.output);
  EXPECT_TRUE(host.console.empty());
  EXPECT_EQ(StateOf(places.OtherDesc()), otherBefore) << "another area's description changed";
  if (watch.watching()) {
    EXPECT_FALSE(watch.Opened()) << "what took the file's place was opened";
  }
  c.check(places, before);
}

const std::string kOpen2 = "Runtime error 002 at 0002:0010.\r\n";
const std::string kOpen5 = "Runtime error 005 at 0002:0010.\r\n";

void MoveDescAway(const Places& p) {
  ASSERT_EQ(rename(p.Desc().c_str(), (p.elsewhere + "/moved").c_str()), 0);
}

// The description, wherever the change put it, is as it was surveyed.
void MovedDescUnchanged(const Places& p, const FileState& before) {
  EXPECT_EQ(StateOf(p.elsewhere + "/moved"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BetweenSteps,
    ::testing::Values(
        StepCase{"Removed", When::kBeforeOpen,
                 [](const Places& p, OpenWatch&) { unlink(p.Desc().c_str()); }, 2, kOpen2,
                 [](const Places& p, const FileState&) {
                   EXPECT_EQ(DirectoryOrder(p.area), std::vector<std::string>{"A.ZIP"});
                 }},
        StepCase{"ReplacedByALinkToAFileElsewhere", When::kBeforeOpen,
                 [](const Places& p, OpenWatch&) {
                   MoveDescAway(p);
                   symlink((p.elsewhere + "/moved").c_str(), p.Desc().c_str());
                 },
                 5, kOpen5, MovedDescUnchanged},
        StepCase{"ReplacedByAHardLinkOfAFileElsewhere", When::kBeforeOpen,
                 [](const Places& p, OpenWatch&) {
                   MoveDescAway(p);
                   ASSERT_EQ(link((p.elsewhere + "/moved").c_str(), p.Desc().c_str()), 0);
                 },
                 5, kOpen5, MovedDescUnchanged},
        StepCase{
            "GivenASecondName", When::kBeforeOpen,
            [](const Places& p, OpenWatch&) {
              ASSERT_EQ(link(p.Desc().c_str(), (p.elsewhere + "/second").c_str()), 0);
            },
            5, kOpen5,
            [](const Places& p, const FileState& before) { EXPECT_EQ(StateOf(p.Desc()), before); }},
        StepCase{"ReplacedByANewFile", When::kBeforeOpen,
                 [](const Places& p, OpenWatch& watch) {
                   MoveDescAway(p);
                   WriteFile(p.Desc(), "new\r\n");
                   watch.Watch(p.Desc());
                 },
                 5, kOpen5,
                 [](const Places& p, const FileState& before) {
                   EXPECT_EQ(ReadFile(p.Desc()), "new\r\n");
                   MovedDescUnchanged(p, before);
                 }},
        StepCase{"ReplacedByAFifo", When::kBeforeOpen,
                 [](const Places& p, OpenWatch& watch) {
                   MoveDescAway(p);
                   ASSERT_EQ(mkfifo(p.Desc().c_str(), 0666), 0);
                   watch.Watch(p.Desc());
                 },
                 5, kOpen5, MovedDescUnchanged},
        StepCase{"ReplacedByADeviceNode", When::kBeforeOpen,
                 [](const Places& p, OpenWatch& watch) {
                   MoveDescAway(p);
                   // The null device's numbers: harmless even if it were opened.
                   if (mknod(p.Desc().c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                     throw std::runtime_error("mknod needs root");
                   }
                   watch.Watch(p.Desc());
                 },
                 5, kOpen5, MovedDescUnchanged},
        StepCase{"ReplacedByADirectory", When::kBeforeOpen,
                 [](const Places& p, OpenWatch&) {
                   MoveDescAway(p);
                   MakeDir(p.Desc());
                 },
                 5, kOpen5, MovedDescUnchanged},
        StepCase{
            "MadeReadOnly", When::kBeforeOpen,
            [](const Places& p, OpenWatch&) { chmod(p.Desc().c_str(), 0444); }, 5, kOpen5,
            [](const Places& p, const FileState& before) { EXPECT_EQ(StateOf(p.Desc()), before); }},
        StepCase{"AreaRemoved", When::kBeforeOpen,
                 [](const Places& p, OpenWatch&) { RemoveTree(p.area); }, 2, kOpen2,
                 [](const Places& p, const FileState&) {
                   struct stat st {};
                   EXPECT_NE(lstat(p.area.c_str(), &st), 0) << "the area was made again";
                 }},
        StepCase{"RenamedInOtherLetterCase", When::kBeforeOpen,
                 [](const Places& p, OpenWatch&) {
                   rename(p.Desc().c_str(), (p.area + "/file_id.diz").c_str());
                 },
                 0, "",
                 [](const Places& p, const FileState& before) {
                   EXPECT_EQ(StateOf(p.area + "/file_id.diz"),
                             (FileState{before.bytes + kText, before.modified}));
                 }},
        // The area's path now leads to the other area; the run goes on in the directory it
        // surveyed, wherever that is now.
        StepCase{"AreaSwappedForALinkToAnotherArea", When::kBeforeOpen,
                 [](const Places& p, OpenWatch&) {
                   ASSERT_EQ(rename(p.area.c_str(), (p.elsewhere + "/area").c_str()), 0);
                   ASSERT_EQ(symlink(p.other.c_str(), p.area.c_str()), 0);
                 },
                 0, "",
                 [](const Places& p, const FileState& before) {
                   EXPECT_EQ(StateOf(p.elsewhere + "/area/FILE_ID.DIZ"),
                             (FileState{before.bytes + kText, before.modified}));
                   unlink(p.area.c_str());
                   rename((p.elsewhere + "/area").c_str(), p.area.c_str());
                 }},
        // An upload tool appends a line after the size was taken. Where the file system keeps
        // others out while the text is appended (a write lease), its open waits until the time
        // is back (here it would wait for this very process: it is refused instead of waiting);
        // elsewhere it gets in, and the text comes after its line.
        StepCase{"LineAppendedBeforeTheWrite", When::kBeforeWrite,
                 [](const Places& p, OpenWatch&) {
                   const int fd =
                       open(p.Desc().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
                   if (fd < 0) {
                     ASSERT_EQ(errno, EWOULDBLOCK) << "kept out by anything but the lease";
                     return;
                   }
                   ASSERT_EQ(write(fd, "upload\r\n", 8), 8);
                   close(fd);
                 },
                 0, "",
                 [](const Places& p, const FileState& before) {
                   const std::string bytes = ReadFile(p.Desc());
                   EXPECT_TRUE(bytes == before.bytes + kText ||
                               bytes == before.bytes + "upload\r\n" + kText)
                       << bytes;
                 }},
        // Another run between this one's survey and its append: both texts land whole.
        StepCase{"SecondRunBeforeTheAppend", When::kBeforeOpen,
                 [](const Places& p, OpenWatch&) {
                   Installation second;
                   second.SetTemplate("Second &D\r\n");
                   ASSERT_EQ(second.Run({p.area}).exitCode, 0);
                 },
                 0, "",
                 [](const Places& p, const FileState& before) {
                   EXPECT_EQ(
                       StateOf(p.Desc()),
                       (FileState{before.bytes + "Second 990815\r\n" + kText, before.modified}));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar::test
