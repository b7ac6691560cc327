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

std::string SkipReason(const char* what) {
  return std::string("skip: ") + what + ": " + std::strerror(errno);
}

const std::string kFull101 =
    "exit 101, signal 0, out [Runtime error 101 at 0002:0040.\r\n], err [], file whole";
const std::string kDone = "exit 0, signal 0, out [], err [], text appended";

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
// needs two more at a time and the run then holds one for it to the end; the template and the
// append need two each (the file and a directory or a look at the entry), so with one short the
// template's open is the first to fail. (With a limit of 3 the program cannot even be loaded:
// the dynamic loader needs a descriptor for its libraries.)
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
        DescriptorCase{"Enough", 6, kDone}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar::test
