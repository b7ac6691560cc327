// The template file: found beside the program whatever the program is called and through a
// link to it, in any letter case, read-only as well; the cannot-find report where there is none.
// (What only a POSIX host lets the template be: template_file_posix_test.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "support/area.h"
#include "support/area_fixture.h"
#include "support/program.h"

namespace veskar::test {
namespace {

TEST_F(EndToEnd, ReadOnlyTemplateIsUsed) {
  ASSERT_EQ(chmod(veskar.TemplatePath().c_str(), 0444), 0);
  const RunResult run = veskar.Run({HostPath(area.path())});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(Desc()), "desc\r\nAdded 990815, 1 files\r\n");
}

TEST_F(EndToEnd, TemplateNameFoundWithoutRegardToCase) {
  ASSERT_EQ(std::rename(veskar.TemplatePath().c_str(), veskar.FilePath("veskar.ctl").c_str()), 0);
  EXPECT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  EXPECT_EQ(ReadFile(Desc()), "desc\r\nAdded 990815, 1 files\r\n");
}

// The template is looked for beside the program file, whatever the program is called, and
// through a link to the program, beside the file the link leads to.
class ProgramName : public ::testing::TestWithParam<std::string> {};

TEST_P(ProgramName, TemplateFoundBesideTheProgram) {
  Installation veskar(GetParam());
  veskar.SetTemplate("&D");
  TempDir area;
  MakeArea(area.path(), {Description("")});

  const RunResult run = veskar.Run({HostPath(area.path())});
  EXPECT_EQ(run.exitCode, 0) << "out: " << run.out << "\nerr: " << run.err;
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
  EXPECT_EQ(missing.err, veskar.CannotFindReport());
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
