// A real run on real files, with one change made to the disk between two steps of the run,
// where no outside process could be timed to make it (see ChangingHost).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "run/run_sequence.h"
#include "support/area.h"
#include "support/case_name.h"
#include "support/changing_host.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

using test::PrintTo;

const std::string kText = "Added 990815\r\n";

// The run a case starts while this one holds the area, joined once this one has ended.
std::thread secondRun;

// The places a case works with: the area the run is given, a second area of someone else's
// with its own description (the victim of a swap), and a directory elsewhere.
struct Places {
  std::string area;
  std::string other;
  std::string elsewhere;
  std::string Desc() const { return area + "/FILE_ID.DIZ"; }
  std::string OtherDesc() const { return other + "/FILE_ID.DIZ"; }
};

// Watches a path for opens (an O_PATH open of it is none); the tests show that what is no
// longer the surveyed file is never opened, and that the watch sees an open of it.
class OpenWatch {
 public:
  // Fails the test when the path cannot be watched.
  void Watch(const std::string& path) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd_, 0) << "inotify_init1: " << std::strerror(errno);
    ASSERT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0)
        << "inotify_add_watch " << path << ": " << std::strerror(errno);
    path_ = path;
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  // The path watched, or empty.
  const std::string& path() const { return path_; }
  // Whether the path was opened since the last look.
  bool Opened() const {
    char events[4096];
    const ssize_t n = read(fd_, events, sizeof events);
    if (n < 0 && errno != EAGAIN) {
      ADD_FAILURE() << "read of the inotify events: " << std::strerror(errno);
    }
    return n > 0;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// A change this machine does not let the test make (thrown by a case's change).
struct CannotChangeHere : std::runtime_error {
  using std::runtime_error::runtime_error;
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

class BetweenSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(BetweenSteps, WritesOnlyTheSurveyedFileAndKeepsOtherBytes) {
  const StepCase& c = GetParam();
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area, other, elsewhere;
  const Places places{area.path(), other.path(), elsewhere.path()};
  MakeArea(area.path(), {Description(), {"A.ZIP", kDescTime, "a"}});
  MakeArea(other.path(), {Description("other\r\n")});
  const FileState before = StateOf(places.Desc());
  const FileState otherBefore = StateOf(places.OtherDesc());

  OpenWatch watch;
  std::string cannotChange;
  ChangingHost host(veskar.program(), c.when, [&] {
    try {
      c.change(places, watch);
    } catch (const CannotChangeHere& e) {
      cannotChange = e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the change failed: " << e.what();
    }
  });
  const int exitCode = RunVeskar(host, {area.path()});
  if (secondRun.joinable()) secondRun.join();
  VESKAR_SKIP_IF(cannotChange);

  EXPECT_EQ(exitCode, c.exitCode);
  EXPECT_EQ(host.output, c.output);
  EXPECT_TRUE(host.console.empty());
  EXPECT_EQ(StateOf(places.OtherDesc()), otherBefore) << "another area's description changed";
  if (!watch.path().empty()) {
    EXPECT_FALSE(watch.Opened()) << "what took the file's place was opened";
    // The watch itself sees an open of the path.
    const int fd = open(watch.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int openError = errno;
    VESKAR_SKIP_IF(fd < 0 && openError == EACCES
                       ? "what took the file's place cannot be opened here (a nodev mount?), so "
                         "the watch cannot be shown to see an open"
                       : "");
    ASSERT_GE(fd, 0) << watch.path() << ": " << std::strerror(openError);
    close(fd);
    EXPECT_TRUE(watch.Opened()) << "the watch does not see an open";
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
        // The uploader removes the description and makes a file of their own under its name,
        // which the file system may give the old file's inode number (ext4 mostly does): files
        // are made until one has it, or 64 were tried. The new file gets neither the text nor
        // the old date.
        StepCase{"DeletedAndMadeAgain", When::kBeforeOpen,
                 [](const Places& p, OpenWatch& watch) {
                   struct stat old {};
                   ASSERT_EQ(stat(p.Desc().c_str(), &old), 0);
                   ASSERT_EQ(unlink(p.Desc().c_str()), 0);
                   std::vector<std::string> made;
                   for (int i = 0; i < 64; ++i) {
                     made.push_back(p.area + "/new" + std::to_string(i));
                     WriteFile(made.back(), "the uploader's\r\n");
                     struct stat st {};
                     ASSERT_EQ(stat(made.back().c_str(), &st), 0);
                     if (st.st_ino == old.st_ino) break;
                   }
                   ASSERT_EQ(rename(made.back().c_str(), p.Desc().c_str()), 0);
                   made.pop_back();
                   for (const std::string& name : made) unlink(name.c_str());
                   watch.Watch(p.Desc());
                 },
                 5, kOpen5,
                 [](const Places& p, const FileState&) {
                   EXPECT_EQ(ReadFile(p.Desc()), "the uploader's\r\n");
                   EXPECT_NE(ModifiedOf(p.Desc()), kDescTime);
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
                     throw CannotChangeHere(std::string("mknod: ") + std::strerror(errno));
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
        // Another run of ours started between this one's survey and its append waits for the
        // lock this one holds from its listing to its time put back, and then appends after it:
        // both texts land whole, in that order.
        StepCase{"SecondRunBeforeTheAppend", When::kBeforeOpen,
                 [](const Places& p, OpenWatch&) {
                   secondRun = std::thread([area = p.area] {
                     Installation second;
                     second.SetTemplate("Second &D\r\n");
                     EXPECT_EQ(second.Run({area}).exitCode, 0);
                   });
                 },
                 0, "",
                 [](const Places& p, const FileState& before) {
                   EXPECT_EQ(
                       StateOf(p.Desc()),
                       (FileState{before.bytes + kText + "Second 990815\r\n", before.modified}));
                 }}),
    CaseName());

}  // namespace
}  // namespace veskar::test
