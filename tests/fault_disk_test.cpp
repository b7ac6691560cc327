// The program against real faults of the disk and the process limits: a full disk, a file-size
// limit, a read-only file system and too few file descriptors. After each, the description
// file holds exactly its former bytes and time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/area.h"
#include "support/private_mounts.h"
#include "support/program.h"

namespace veskar::test {
namespace {

const HostTime kDescTime{UtcSeconds(1999, 8, 15, 14, 30, 0), 250000000};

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

std::string SkipReason(const char* what) {
  return std::string("skip: ") + what + ": " + std::strerror(errno);
}

std::string Outcome(const RunResult& run, const FileState& after, const FileState& before,
                    const std::string& text) {
  std::string file = after == before                                            ? "file whole"
                     : after == FileState{before.bytes + text, before.modified} ? "text appended"
                                                                                : "file changed";
  return "exit " + std::to_string(run.exitCode) + ", signal " + std::to_string(run.killedBy) +
         ", out [" + run.out + "], err [" + run.err + "], " + file;
}

// A full tmpfs: the description's last page has `room` bytes left and the disk none. A text
// that fits in them is appended; one that does not, even by a byte, leaves the file whole.
struct FullDiskCase {
  const char* name;
  std::size_t descSize;
  std::size_t textSize;
  std::string expected;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) {
  *os << c.name;
}

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, AppendsWholeOrLeavesTheFileWhole) {
  const FullDiskCase& c = GetParam();
  Installation veskar;
  const std::string text(c.textSize, 't');
  veskar.SetTemplate(text);
  TempDir mountPoint;
  const std::string outcome = WithSmallTmpfs(mountPoint.path(), "size=256k", [&] {
    const std::string desc = mountPoint / "FILE_ID.DIZ";
    WriteFile(desc, std::string(c.descSize, 'd'));
    SetModified(desc, kDescTime);
    const FileState before = StateOf(desc);
    FillUp(mountPoint.path());
    const RunResult run = veskar.Run({mountPoint.path()});
    return Outcome(run, StateOf(desc), before, text);
  });
  if (outcome.rfind("skip:", 0) == 0) GTEST_SKIP() << outcome;
  EXPECT_EQ(outcome, c.expected);
}

const std::string kFull101 =
    "exit 101, signal 0, out [Runtime error 101 at 0002:0040.\r\n], err [], file whole";
const std::string kDone = "exit 0, signal 0, out [], err [], text appended";

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDisk,
    ::testing::Values(FullDiskCase{"NoRoomAtAll", 4096, 1, kFull101},
                      FullDiskCase{"OneByteShort", 4096 - 20, 21, kFull101},
                      FullDiskCase{"LongTextMostlyStored", 3 * 4096 - 100, 255, kFull101},
                      FullDiskCase{"TextFillsTheLastPageExactly", 4096 - 20, 20, kDone},
                      FullDiskCase{"EmptyFileFullDisk", 0, 10, kFull101}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing is created on the way: with no inode left the append still works.
TEST(FullDisk, NoFreeInodeIsNoHindrance) {
  Installation veskar;
  veskar.SetTemplate("Added &D, &F files\r\n");
  TempDir mountPoint;
  const std::string outcome = WithSmallTmpfs(mountPoint.path(), "size=256k,nr_inodes=16", [&] {
    const std::string desc = mountPoint / "FILE_ID.DIZ";
    WriteFile(desc, "desc\r\n");
    SetModified(desc, kDescTime);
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
    const RunResult run = veskar.Run({mountPoint.path()});
    return Outcome(run, StateOf(desc), before,
                   "Added 990815, " + std::to_string(made + 1) + " files\r\n");
  });
  if (outcome.rfind("skip:", 0) == 0) GTEST_SKIP() << outcome;
  EXPECT_EQ(outcome, kDone);
}

// RLIMIT_FSIZE with SIGXFSZ at its default: the write fails with EFBIG instead of killing the
// process, and the file is cut back to its former size.
struct SizeLimitCase {
  const char* name;
  rlim_t overSize;  // the limit less the file's size
  std::string expected;
};

void PrintTo(const SizeLimitCase& c, std::ostream* os) {
  *os << c.name;
}

class FileSizeLimit : public ::testing::TestWithParam<SizeLimitCase> {};

TEST_P(FileSizeLimit, FailsWithDiskFullOrAppendsWhole) {
  Installation veskar;
  const std::string text(100, 't');
  veskar.SetTemplate(text);
  TempDir area;
  const std::string desc = area / "FILE_ID.DIZ";
  WriteFile(desc, std::string(1000, 'd'));
  SetModified(desc, kDescTime);
  const FileState before = StateOf(desc);

  RunOptions options;
  const rlim_t limit = 1000 + GetParam().overSize;
  options.beforeExec = [limit] {
    const struct rlimit l { limit, limit };
    setrlimit(RLIMIT_FSIZE, &l);
  };
  const RunResult run = veskar.Run({area.path()}, options);
  EXPECT_EQ(Outcome(run, StateOf(desc), before, text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSizeLimit,
                         ::testing::Values(SizeLimitCase{"AtTheFileSize", 0, kFull101},
                                           SizeLimitCase{"OneByteAbove", 1, kFull101},
                                           SizeLimitCase{"OneByteShortOfTheText", 99, kFull101},
                                           SizeLimitCase{"JustEnough", 100, kDone}),
                         [](const auto& info) { return std::string(info.param.name); });

// A read-only file system, made two ways: a tmpfs remounted read-only, a read-only bind mount.
class ReadOnlyFileSystem : public ::testing::TestWithParam<bool> {};

TEST_P(ReadOnlyFileSystem, EndsWith150AndChangesNothing) {
  const bool remount = GetParam();
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area;
  const std::string desc = area / "FILE_ID.DIZ";
  const std::string outcome = InPrivateMounts([&]() -> std::string {
    if (remount && !MountTmpfs(area.path(), "size=64k")) return SkipReason("cannot mount a tmpfs");
    WriteFile(desc, "desc\r\n");
    SetModified(desc, kDescTime);
    const FileState before = StateOf(desc);
    if (!(remount ? RemountReadOnly(area.path()) : BindReadOnly(area.path()))) {
      return SkipReason("cannot make the area read-only");
    }
    const RunResult run = veskar.Run({area.path()});
    return Outcome(run, StateOf(desc), before, "");
  });
  if (outcome.rfind("skip:", 0) == 0) GTEST_SKIP() << outcome;
  EXPECT_EQ(outcome,
            "exit 150, signal 0, out [Runtime error 150 at 0002:0010.\r\n], err [], file whole");
}

INSTANTIATE_TEST_SUITE_P(Mounts, ReadOnlyFileSystem, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "RemountedTmpfs" : "ReadOnlyBind");
});

// Too few file descriptors. Standard input, output and error take 0 to 2; resolving the area
// needs two more at a time and the run then holds one for it to the end, one for the lock file of
// the turns (which needs two while it is found, and without them the run takes no turns) and,
// from the survey on, one for its hold on the description; the template and the append need two
// each (the file and a directory or a look at the entry), so with one short the template's open
// is the first to fail. (With a limit of 3 the program cannot even be loaded: the dynamic loader
// needs a descriptor for its libraries.)
struct DescriptorCase {
  const char* name;
  rlim_t limit;
  std::string expected;
};

void PrintTo(const DescriptorCase& c, std::ostream* os) {
  *os << c.name;
}

class DescriptorLimit : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorLimit, EndsAsTheFailingOperationDoes) {
  if (!TestWrapper().empty()) GTEST_SKIP() << "the wrapper needs descriptors of its own";
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area;
  const std::string desc = area / "FILE_ID.DIZ";
  WriteFile(desc, "desc\r\n");
  SetModified(desc, kDescTime);
  const FileState before = StateOf(desc);
  RunOptions options;
  const rlim_t limit = GetParam().limit;
  options.beforeExec = [limit] {
    const struct rlimit l { limit, limit };
    setrlimit(RLIMIT_NOFILE, &l);
  };
  const RunResult run = veskar.Run({area.path()}, options);
  std::string expected = GetParam().expected;
  const std::string marker = "PROGRAMDIR";
  if (const std::size_t at = expected.find(marker); at != std::string::npos) {
    expected.replace(at, marker.size(), veskar.ProgramDir());
  }
  EXPECT_EQ(Outcome(run, StateOf(desc), before, "Added 990815\r\n"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, DescriptorLimit,
    ::testing::Values(
        // The area cannot be resolved: it counts as not there.
        DescriptorCase{"NoneForTheArea", 4, "exit 1, signal 0, out [], err [], file whole"},
        // The template cannot be opened, whatever the cause: the cannot-find report.
        DescriptorCase{"OneForTheHeldAreaOnly", 5,
                       "exit 1, signal 0, out [], err [ \r\nError! Can not find:  "
                       "PROGRAMDIRVESKAR.CTL\r\n], file whole"},
        DescriptorCase{"OneShortOfEnough", 7,
                       "exit 1, signal 0, out [], err [ \r\nError! Can not find:  "
                       "PROGRAMDIRVESKAR.CTL\r\n], file whole"},
        DescriptorCase{"Enough", 8, kDone}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar::test
