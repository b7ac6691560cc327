// The directory argument: relative, with or without its separator, long, with blanks; and the
// area it names kept open for the whole run. (What only a POSIX host lets the argument be:
// directory_argument_posix_test.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/area.h"
#include "support/area_fixture.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

TEST_F(EndToEnd, RelativeDirectoryWithOrWithoutTrailingSeparator) {
  MakeDir(area / "sub");
  MakeArea(area / "sub", {Description("")});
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
  MakeArea(dir, {Description("")});
  ASSERT_EQ(veskar.Run({HostPath(dir)}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir + "/FILE_ID.DIZ"), "Added 990815, 1 files\r\n");
}

TEST_F(EndToEnd, DirectoryNameWithBlanksIsOneArgument) {
  const std::string dir = area / "new uploads";
  MakeDir(dir);
  MakeArea(dir, {Description("")});
  ASSERT_EQ(veskar.Run({HostPath(dir), "-"}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir + "/FILE_ID.DIZ"), "Added 99-08-15, 1 files\r\n");
  EXPECT_EQ(ReadFile(Desc()), "desc\r\n");
}

// The run keeps its area open from the survey to the end: under Windows's sharing rules nobody can
// rename it meanwhile, so its path keeps leading to the directory the run works on.
TEST_F(EndToEnd, OpenAreaCannotBeRenamedWhileTheRunLasts) {
  VESKAR_SKIP_IF(kWindowsProgram ? "" : "a POSIX directory can be renamed while it is open");
  // Without a template the run ends after the two-second wait of the cannot-find report,
  // still keeping the area open.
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

}  // namespace
}  // namespace veskar::test
