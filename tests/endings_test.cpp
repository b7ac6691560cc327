// Runs that cannot do the job: each ends as it must (a silent stop with 1, the cannot-find
// report, or the run-time error report whose number is the exit code) and changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/area_fixture.h"
#include "support/case_name.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

using test::PrintTo;

const std::string kRuntimeDescOpen5 = "Runtime error 005 at 0002:0010.\r\n";

struct FailureCase {
  const char* name;
  // Sets up the area (and the installation); returns the arguments to run with.
  std::function<std::vector<std::string>(const std::string& area, const Installation&)> prepare;
  int exitCode;
  std::string out;
  bool cannotFind = false;  // standard error holds the cannot-find report
  Hosts hosts = Hosts::kBoth;
};

std::vector<FailureCase> FailureCases() {
  using Args = std::vector<std::string>;
  return {
      {"NoArguments", [](const std::string&, const Installation&) { return Args{}; }, 1, ""},
      {"EmptyDirectoryArgument",
       [](const std::string&, const Installation&) {
         return Args{"", "-"};
       },
       1, ""},
      {"MissingDirectory",
       [](const std::string& area, const Installation&) {
         return Args{HostPath(area + "/nowhere")};
       },
       1, ""},
      {"FileInPlaceOfDirectory",
       [](const std::string& area, const Installation&) {
         return Args{HostPath(area + "/FILE_ID.DIZ")};
       },
       1, ""},
      {"NoDescriptionFile",
       [](const std::string& area, const Installation&) {
         std::rename((area + "/FILE_ID.DIZ").c_str(), (area + "/FILE_ID.OLD").c_str());
         return Args{HostPath(area)};
       },
       1, ""},
      {"DirectoryNamedLikeTheDescription",
       [](const std::string& area, const Installation&) {
         std::rename((area + "/FILE_ID.DIZ").c_str(), (area + "/SAVED").c_str());
         MakeDir(area + "/FILE_ID.DIZ");
         return Args{HostPath(area)};
       },
       1, ""},
      {"FifoNamedLikeTheDescription",
       [](const std::string& area, const Installation&) {
         std::rename((area + "/FILE_ID.DIZ").c_str(), (area + "/SAVED").c_str());
         mkfifo((area + "/FILE_ID.DIZ").c_str(), 0644);
         return Args{HostPath(area)};
       },
       1, "", false, Hosts::kPosix},
      {"TemplateMissing",
       [](const std::string& area, const Installation& v) {
         unlink(v.TemplatePath().c_str());
         return Args{HostPath(area)};
       },
       1, "", true},
      {"TemplateIsADirectory",
       [](const std::string& area, const Installation& v) {
         unlink(v.TemplatePath().c_str());
         MakeDir(v.TemplatePath());
         return Args{HostPath(area)};
       },
       1, "", true},
      {"TemplateIsAFifo",
       [](const std::string& area, const Installation& v) {
         unlink(v.TemplatePath().c_str());
         mkfifo(v.TemplatePath().c_str(), 0644);
         return Args{HostPath(area)};
       },
       1, "", true, Hosts::kPosix},
      {"TemplateEmpty",
       [](const std::string& area, const Installation& v) {
         v.SetTemplate("");
         return Args{HostPath(area)};
       },
       100, "Runtime error 100 at 0001:0010.\r\n"},
      {"TemplateEndsInCodeCharacter",
       [](const std::string& area, const Installation& v) {
         v.SetTemplate("Added &D&");
         return Args{HostPath(area)};
       },
       100, "Runtime error 100 at 0001:0020.\r\n"},
      {"ReadOnlyDescription",
       [](const std::string& area, const Installation&) {
         chmod((area + "/FILE_ID.DIZ").c_str(), 0444);
         return Args{HostPath(area)};
       },
       5, kRuntimeDescOpen5},
      // A description with a second name, as a mirror made with cp -al or rsync --link-dest
      // has: the text would land in every other name of it, so it is refused, in the area and
      // in the mirror.
      {"HardLinkedDescription",
       [](const std::string& area, const Installation&) {
         MakeDir(area + "/mirror");
         link((area + "/FILE_ID.DIZ").c_str(), (area + "/mirror/FILE_ID.DIZ").c_str());
         return Args{HostPath(area)};
       },
       5, kRuntimeDescOpen5},
      {"HardLinkedDescriptionRunInTheMirror",
       [](const std::string& area, const Installation&) {
         MakeDir(area + "/mirror");
         link((area + "/FILE_ID.DIZ").c_str(), (area + "/mirror/FILE_ID.DIZ").c_str());
         return Args{HostPath(area + "/mirror")};
       },
       5, kRuntimeDescOpen5},
  };
}

class FailureTable : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTable, EndsAsSpecifiedAndChangesNothing) {
  const FailureCase& c = GetParam();
  VESKAR_SKIP_IF(ShowsAnotherHost(c.hosts));
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area;
  MakeArea(area.path(), {Description("keep me\r\n"), {"A.ZIP", kDescTime}});
  const std::vector<std::string> args = c.prepare(area.path(), veskar);
  const std::string desc = area / "FILE_ID.DIZ";
  struct stat st {};
  const bool descIsFile = lstat(desc.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const FileState before = descIsFile ? StateOf(desc) : FileState{};

  const RunResult run = veskar.Run(args);

  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.cannotFind ? veskar.CannotFindReport() : "");
  if (descIsFile) {
    EXPECT_EQ(StateOf(desc), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, FailureTable, ::testing::ValuesIn(FailureCases()), CaseName());

TEST_F(EndToEnd, LinkNamedLikeTheDescriptionIsNeverWrittenThrough) {
  // wine follows POSIX links as if they were the files; Windows's own links are reparse
  // points, which the Windows host refuses to write.
  VESKAR_SKIP_IF(kWindowsProgram ? "POSIX links" : "");
  TempDir elsewhere;
  const std::string target = elsewhere / "precious.txt";
  WriteFile(target, "do not touch\r\n");
  SetModified(target, kDescTime);
  ASSERT_EQ(unlink(Desc().c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), Desc().c_str()), 0);
  const FileState before = StateOf(target);

  const RunResult run = veskar.Run({HostPath(area.path())});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out, kRuntimeDescOpen5);
  EXPECT_EQ(StateOf(target), before);
}

}  // namespace
}  // namespace veskar::test
