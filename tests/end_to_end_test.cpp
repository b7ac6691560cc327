// The built program on real directories: the appended bytes, the stamp, the exit code and what
// was printed where.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/area_fixture.h"
#include "support/program.h"

namespace veskar::test {
namespace {

struct AreaFile {
  std::string name;
  std::int64_t seconds;
  std::string bytes = "x";
};

const std::int64_t kDesc1999 = UtcSeconds(1999, 8, 15, 14, 30, 0);

// An area with the given files, each given its time.
void MakeArea(const std::string& dir, const std::vector<AreaFile>& files) {
  for (const AreaFile& f : files) {
    WriteFile(dir + "/" + f.name, f.bytes);
    SetModified(dir + "/" + f.name, HostTime{f.seconds, 0});
  }
}

std::string CannotFindReport(const std::string& programDir) {
  return " \r\nError! Can not find:  " + programDir + "VESKAR.CTL\r\n";
}

TEST_F(EndToEnd, FirstInfoFileInDirectoryOrderGivesTheInfoDate) {
  veskar.SetTemplate("&N");
  const std::vector<AreaFile> infos{{"A.NFO", UtcSeconds(1996, 1, 1)},
                                    {"B.NFO", UtcSeconds(1997, 2, 2)},
                                    {"C.NFO", UtcSeconds(1998, 3, 3)}};
  MakeArea(area.path(), infos);
  std::string expected;
  for (const std::string& name : DirectoryOrder(area.path())) {
    if (name == "A.NFO") expected = "960101";
    if (name == "B.NFO") expected = "970202";
    if (name == "C.NFO") expected = "980303";
    if (!expected.empty()) break;
  }
  const std::string before = ReadFile(Desc());
  ASSERT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  EXPECT_EQ(ReadFile(Desc()), before + expected);
}

TEST_F(EndToEnd, OfNamesDifferingOnlyInCaseTheFirstInDirectoryOrderIsUsed) {
  veskar.SetTemplate("+&D");
  MakeArea(area.path(), {{"file_id.diz", UtcSeconds(1995, 5, 5), "lower\r\n"}});
  std::string first;
  for (const std::string& name : DirectoryOrder(area.path())) {
    if (name == "FILE_ID.DIZ" || name == "file_id.diz") {
      first = name;
      break;
    }
  }
  const std::string second = first == "FILE_ID.DIZ" ? "file_id.diz" : "FILE_ID.DIZ";
  const FileState firstBefore = StateOf(area / first);
  const FileState secondBefore = StateOf(area / second);
  const std::string date = first == "FILE_ID.DIZ" ? "990815" : "950505";

  ASSERT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  EXPECT_EQ(StateOf(area / first),
            (FileState{firstBefore.bytes + "+" + date, firstBefore.modified}));
  EXPECT_EQ(StateOf(area / second), secondBefore);
}

TEST_F(EndToEnd, RelativeDirectoryWithOrWithoutTrailingSeparator) {
  MakeDir(area / "sub");
  MakeArea(area / "sub", {{"FILE_ID.DIZ", kDesc1999, ""}});
  RunOptions inArea;
  inArea.cwd = area.path();
  ASSERT_EQ(veskar.Run({"sub"}, inArea).exitCode, 0);
  ASSERT_EQ(veskar.Run({"sub/"}, inArea).exitCode, 0);
  EXPECT_EQ(ReadFile(area / "sub/FILE_ID.DIZ"),
            "Added 990815, 1 files\r\nAdded 990815, 1 files\r\n");
}

TEST_F(EndToEnd, DirectoryPathLongerThan255CharactersIsUsedWhole) {
  std::string dir = area.path();
  for (int i = 0; i < 6; ++i) {
    dir += "/" + std::string(60, static_cast<char>('a' + i));
    MakeDir(dir);
  }
  ASSERT_GT(dir.size(), 300u);  // past MAX_PATH (260) on Windows, too
  MakeArea(dir, {{"FILE_ID.DIZ", kDesc1999, ""}});
  ASSERT_EQ(veskar.Run({HostPath(dir)}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir + "/FILE_ID.DIZ"), "Added 990815, 1 files\r\n");
}

TEST_F(EndToEnd, DirectoryNameWithBlanksIsOneArgument) {
  const std::string dir = area / "new uploads";
  MakeDir(dir);
  MakeArea(dir, {{"FILE_ID.DIZ", kDesc1999, ""}});
  ASSERT_EQ(veskar.Run({HostPath(dir), "-"}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir + "/FILE_ID.DIZ"), "Added 99-08-15, 1 files\r\n");
  EXPECT_EQ(ReadFile(Desc()), "desc\r\n");
}

TEST_F(EndToEnd, CountsPast32767Files) {
  veskar.SetTemplate("&F");
  for (int i = 0; i < 40000; ++i) {
    std::string name = "F";
    name += std::to_string(i);  // not "F" + ...: g++ 12 warns wrongly (-Wrestrict) on that
    WriteFile(area / name, "");
  }
  const std::string before = ReadFile(Desc());
  ASSERT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  EXPECT_EQ(ReadFile(Desc()), before + "40001");
}

TEST_F(EndToEnd, ReadOnlyControlFileIsUsed) {
  ASSERT_EQ(chmod(veskar.TemplatePath().c_str(), 0444), 0);
  const RunResult run = veskar.Run({HostPath(area.path())});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(Desc()), "desc\r\nAdded 990815, 1 files\r\n");
}

TEST_F(EndToEnd, ControlFileNameFoundWithoutRegardToCase) {
  ASSERT_EQ(std::rename(veskar.TemplatePath().c_str(), veskar.FilePath("veskar.ctl").c_str()), 0);
  EXPECT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  EXPECT_EQ(ReadFile(Desc()), "desc\r\nAdded 990815, 1 files\r\n");
}

// The run holds its area from the survey to the end: under Windows's sharing rules nobody can
// rename it meanwhile, so its path keeps leading to the directory the run works on.
TEST_F(EndToEnd, HeldAreaCannotBeRenamedWhileTheRunLasts) {
  if (!kWindowsProgram) GTEST_SKIP() << "a POSIX directory can be renamed while it is open";
  // Without a control file the run ends after the two-second wait of the cannot-find report,
  // still holding the area.
  ASSERT_EQ(unlink(veskar.TemplatePath().c_str()), 0);
  const std::string moved = area.path() + "-moved";
  unsigned long duringRun = 0;
  RunOptions options;
  options.signalAfter = "VESKAR.CTL";
  options.whenSeen = [&] { duringRun = RenameAsWindowsProgram(area.path(), moved); };
  const RunResult run = veskar.Run({HostPath(area.path())}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(duringRun, 32u);  // ERROR_SHARING_VIOLATION
  EXPECT_EQ(RenameAsWindowsProgram(area.path(), moved), 0u);
  ASSERT_EQ(std::rename(moved.c_str(), area.path().c_str()), 0);
}

// A description file past 4 GiB (sparse): the text lands at its end, at the full 64-bit offset,
// and nothing before it is touched. A build with 32-bit offsets cannot even open it.
class LargeDescription : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kSize = (std::uint64_t{1} << 32) + 5;
  const HostTime kTime{kDesc1999, 250000000};

  void SetUp() override {
    desc = area / "FILE_ID.DIZ";
    const int fd = open(desc.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const bool made = pwrite(fd, "HEAD", 4, 0) == 4 &&
                      ftruncate(fd, static_cast<off_t>(kSize)) == 0 &&
                      pwrite(fd, "TAIL!", 5, static_cast<off_t>(kSize - 5)) == 5;
    const int saved = errno;
    close(fd);
    if (!made) GTEST_SKIP() << "no 4 GiB sparse file here: " << std::strerror(saved);
    SetModified(desc, kTime);
  }

  // The bytes from `offset` to the end, and the first four.
  std::string Tail(std::uint64_t offset) const {
    const int fd = open(desc.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes(64, '\0');
    const ssize_t n = pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    char head[4] = {};
    const bool headRead = pread(fd, head, 4, 0) == 4;
    close(fd);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return (headRead ? std::string(head, 4) : std::string("?")) + "|" + bytes;
  }

  struct stat Status() const {
    struct stat st {};
    stat(desc.c_str(), &st);
    return st;
  }

  Installation veskar;
  TempDir area;
  std::string desc;
};

TEST_F(LargeDescription, TextLandsAtTheEndPast4GiB) {
  veskar.SetTemplate("Added &D\r\n");
  const RunResult run = veskar.Run({HostPath(area.path())});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  const struct stat st = Status();
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), kSize + 14);
  EXPECT_EQ(Tail(kSize - 5), "HEAD|TAIL!Added 990815\r\n");
  EXPECT_EQ(ModifiedOf(desc), kTime);
  EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, std::uint64_t{1} << 20)
      << "the file was filled in, not appended to";
}

TEST_F(LargeDescription, FileSizeLimitCutsItBackToTheExactSize) {
  if (kWindowsProgram) GTEST_SKIP() << "POSIX file-size limits (wine does not ignore SIGXFSZ)";
  veskar.SetTemplate(std::string(200, 't'));
  RunOptions options;
  options.beforeExec = [] {
    const struct rlimit l { kSize + 100, kSize + 100 };
    setrlimit(RLIMIT_FSIZE, &l);
  };
  const RunResult run = veskar.Run({area.path()}, options);
  EXPECT_EQ(run.killedBy, 0);
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_EQ(run.out, "Runtime error 101 at 0002:0040.\r\n");
  EXPECT_EQ(static_cast<std::uint64_t>(Status().st_size), kSize);
  EXPECT_EQ(Tail(kSize - 5), "HEAD|TAIL!");
  EXPECT_EQ(ModifiedOf(desc), kTime);
}

// The control file is looked for beside the program file, whatever the program is called, and
// through a link to the program, beside the file the link leads to.
class ProgramName : public ::testing::TestWithParam<std::string> {};

TEST_P(ProgramName, ControlFileFoundBesideTheProgram) {
  Installation veskar(GetParam());
  veskar.SetTemplate("&D");
  TempDir area;
  MakeArea(area.path(), {{"FILE_ID.DIZ", kDesc1999, ""}});

  EXPECT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  std::string appended = "990815";
  if (!kWindowsProgram) {  // a POSIX link to the program
    TempDir linkDir;
    ASSERT_EQ(symlink(veskar.program().c_str(), (linkDir / "linked").c_str()), 0);
    EXPECT_EQ(RunProgram({linkDir / "linked", area.path()}).exitCode, 0);
    appended += "990815";
  }
  EXPECT_EQ(ReadFile(area / "FILE_ID.DIZ"), appended);

  unlink(veskar.TemplatePath().c_str());
  const RunResult missing = veskar.Run({HostPath(area.path())});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, CannotFindReport(veskar.ProgramDir()));
}

INSTANTIATE_TEST_SUITE_P(Names, ProgramName,
                         ::testing::Values("v", "veskar", "VESKAR.EXE",
                                           "a-much-longer-program-name", "name with blanks"),
                         [](const auto& info) {
                           std::string n;
                           for (char c : info.param)
                             n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

}  // namespace
}  // namespace veskar::test
