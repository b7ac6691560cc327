// A full disk: a small tmpfs of a private mount namespace, filled up before the run. A text that
// fits in the room left is appended whole; one that does not, even by a byte, leaves the
// description exactly as it was, bytes and time: also where it was to go before a final ^Z
// (--newline) or in the place of an earlier text (--replace), which are cut and put back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "support/area.h"
#include "support/case_name.h"
#include "support/private_mounts.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

using test::PrintTo;

const std::string kFull101 =
    "exit 101, signal 0, out [Runtime error 101 at 0002:0040.\r\n], err [], file whole";
const std::string kDone = "exit 0, signal 0, out [], err [], text appended";

// Fills the file system holding `dir` until it takes no more bytes; returns how many it took.
std::size_t FillUp(const std::string& dir) {
  const int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("filler");
  const std::string page(4096, 'f');
  std::size_t total = 0;
  for (;;) {
    const ssize_t n = write(fd, page.data(), page.size());
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  close(fd);
  return total;
}

// The description's last page has `descSize % 4096` bytes in use and the disk no page left.
struct FullDiskCase {
  const char* name;
  std::size_t descSize;
  std::size_t textSize;
  std::string expected;
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, AppendsWholeOrLeavesTheFileWhole) {
  const FullDiskCase& c = GetParam();
  Installation veskar;
  const std::string text(c.textSize, 't');
  veskar.SetTemplate(text);
  TempDir mountPoint;
  const std::string outcome = WithSmallTmpfs(mountPoint.path(), "size=256k", [&] {
    const std::string desc = mountPoint / "FILE_ID.DIZ";
    MakeArea(mountPoint.path(), {Description(std::string(c.descSize, 'd'))});
    const FileState before = StateOf(desc);
    FillUp(mountPoint.path());
    const RunResult run = veskar.Run({HostPath(mountPoint.path())});
    return Outcome(run, StateOf(desc), before, text);
  });
  VESKAR_SKIP_IF(SkippedIn(outcome));
  EXPECT_EQ(outcome, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDisk,
    ::testing::Values(FullDiskCase{"NoRoomAtAll", 4096, 1, kFull101},
                      FullDiskCase{"OneByteShort", 4096 - 20, 21, kFull101},
                      // The first 50 bytes of the text still fit in the description's last page.
                      FullDiskCase{"FirstBytesFitTheLastPage", 4096 - 50, 202, kFull101},
                      FullDiskCase{"LongTextMostlyStored", 3 * 4096 - 100, 255, kFull101},
                      FullDiskCase{"TextFillsTheLastPageExactly", 4096 - 20, 20, kDone},
                      FullDiskCase{"EmptyFileFullDisk", 0, 10, kFull101}),
    CaseName());

// With --newline a description that ends in ^Z gets the text before it: the mark is cut and
// written again after the text. A text that does not fit leaves the description as it was, mark
// and all; one that fits ends before the mark, even where the cut freed the page it then takes.
struct MarkedCase {
  const char* name;
  std::size_t descSize;  // its last bytes "\r\n" and the mark
  std::size_t textSize;
  bool fits;
};

class FullDiskMarked : public ::testing::TestWithParam<MarkedCase> {};

TEST_P(FullDiskMarked, TextBeforeTheMarkOrTheFileWhole) {
  const MarkedCase& c = GetParam();
  Installation veskar;
  const std::string text(c.textSize, 't');
  veskar.SetTemplate(text);
  const std::string body = std::string(c.descSize - 3, 'd') + "\r\n";
  TempDir mountPoint;
  const std::string outcome = WithSmallTmpfs(mountPoint.path(), "size=256k", [&] {
    const std::string desc = mountPoint / "FILE_ID.DIZ";
    MakeArea(mountPoint.path(), {Description(body + "\x1a")});
    const FileState before = StateOf(desc);
    FillUp(mountPoint.path());
    const RunResult run = veskar.Run({"--newline", HostPath(mountPoint.path())});
    const FileState after = StateOf(desc);
    return "exit " + std::to_string(run.exitCode) + ", out [" + run.out + "], err [" + run.err +
           "], " +
           (after == before                                             ? "file whole"
            : after == FileState{body + text + "\x1a", before.modified} ? "text before the mark"
                                                                        : "file changed");
  });
  VESKAR_SKIP_IF(SkippedIn(outcome));
  EXPECT_EQ(outcome, c.fits ? "exit 0, out [], err [], text before the mark"
                            : "exit 101, out [Runtime error 101 at 0002:0040.\r\n], err [], file "
                              "whole");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDiskMarked,
    ::testing::Values(MarkedCase{"NoRoomAtAll", 4096, 1, false},
                      MarkedCase{"OneByteShort", 4096 - 20, 21, false},
                      MarkedCase{"LongTextMostlyStored", 3 * 4096 - 100, 255, false},
                      MarkedCase{"TextAndMarkFillTheLastPage", 4096 - 20, 20, true},
                      MarkedCase{"MarkAloneOnItsPage", 2 * 4096 + 1, 255, true}),
    CaseName());

// --replace on a full disk: the old text's bytes are freed by the cut and taken by the new one,
// so a new text as long fits whatever the room; one longer than the room that is left leaves the
// description as it was, its old text put back.
struct ReplaceCase {
  const char* name;
  std::size_t descSize;  // the old text included, at its end
  std::string old;
  bool fits;
};

class FullDiskReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(FullDiskReplace, NewTextInPlaceOrTheOldOneKept) {
  const ReplaceCase& c = GetParam();
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  const std::string body = std::string(c.descSize - c.old.size() - 2, 'd') + "\r\n";
  TempDir mountPoint;
  const std::string outcome = WithSmallTmpfs(mountPoint.path(), "size=256k", [&] {
    const std::string desc = mountPoint / "FILE_ID.DIZ";
    MakeArea(mountPoint.path(), {Description(body + c.old)});
    const FileState before = StateOf(desc);
    FillUp(mountPoint.path());
    const RunResult run = veskar.Run({"--replace", HostPath(mountPoint.path()), "-"});
    const FileState after = StateOf(desc);
    return "exit " + std::to_string(run.exitCode) + ", out [" + run.out + "], err [" + run.err +
           "], " +
           (after == before                                                    ? "file whole"
            : after == FileState{body + "Added 99-08-15\r\n", before.modified} ? "text replaced"
                                                                               : "file changed");
  });
  VESKAR_SKIP_IF(SkippedIn(outcome));
  EXPECT_EQ(outcome, c.fits ? "exit 0, out [], err [], text replaced"
                            : "exit 101, out [Runtime error 101 at 0002:0040.\r\n], err [], file "
                              "whole");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDiskReplace,
    ::testing::Values(ReplaceCase{"LongerThanTheRoom", 4096, "Added 990814\r\n", false},
                      ReplaceCase{"LongerByTheRoom", 4096 - 2, "Added 990814\r\n", true},
                      ReplaceCase{"AsLongWithNoRoom", 4096, "Added 99/08/14\r\n", true},
                      ReplaceCase{"OldTextAcrossAPage", 4096 + 5, "Added 990814\r\n", true}),
    CaseName());

// Nothing is created on the way: with no inode left the append still works.
TEST(FullDisk, NoFreeInodeIsNoHindrance) {
  Installation veskar;
  veskar.SetTemplate("Added &D, &F files\r\n");
  TempDir mountPoint;
  const std::string outcome = WithSmallTmpfs(mountPoint.path(), "size=256k,nr_inodes=16", [&] {
    const std::string desc = mountPoint / "FILE_ID.DIZ";
    MakeArea(mountPoint.path(), {Description()});
    const FileState before = StateOf(desc);
    int made = 0;
    for (;;) {
      std::string name = "I";
      name += std::to_string(made);  // not "I" + ...: g++ 12 warns wrongly (-Wrestrict) on that
      const int fd = open((mountPoint / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) break;
      close(fd);
      ++made;
    }
    if (errno != ENOSPC) return std::string("error: inodes not used up: ") + std::strerror(errno);
    const RunResult run = veskar.Run({HostPath(mountPoint.path())});
    return Outcome(run, StateOf(desc), before,
                   "Added 990815, " + std::to_string(made + 1) + " files\r\n");
  });
  VESKAR_SKIP_IF(SkippedIn(outcome));
  EXPECT_EQ(outcome, kDone);
}

}  // namespace
}  // namespace veskar::test
