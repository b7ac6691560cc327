// The description renamed in letter case between the survey and the append, at each look the
// append's open takes at its name in turn (a stat, an open, a reading of the directory): the host
// calls a test's function before each, which makes the rename in the very gap no outside process
// could be timed to hit. The file the survey dated still gets the text and its date back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/host.h"
#include "platform/posix/posix.h"
#include "support/area.h"
#include "support/case_name.h"
#include "support/private_mounts.h"
#include "support/program.h"
#include "support/skip.h"
#include "survey/survey.h"
#include "update/description_append.h"

namespace veskar::test {
namespace {

using test::PrintTo;

const std::string kText = "Added\r\n";

struct LookCase {
  const char* name;
  // The survey's handle on the description kept to the append, as a run keeps it; or none, as
  // where the listing was out of descriptors.
  bool handleKept;
  // /proc hidden: the description is opened by its name (the area is root's, mode 0755).
  bool withoutProc;
  // With the rename, a file of the uploader's takes the name the survey listed.
  bool newFileInItsPlace;
  // A run that writes nothing: the description opened to read alone.
  bool dryRun;
};

class RenamedAtALook : public ::testing::TestWithParam<LookCase> {};

TEST_P(RenamedAtALook, StillGetsTheTextAndItsDateBack) {
  const LookCase& c = GetParam();
  if (c.withoutProc) VESKAR_SKIP_IF(NeedsRoot("to hide /proc"));
  int renamedRuns = 0;
  // The rename at the first look, then at the second, and so on, until a run takes fewer looks.
  for (int at = 1; at <= 64; ++at) {
    SCOPED_TRACE("renamed at look " + std::to_string(at));
    TempDir area;
    MakeArea(area.path(), {Description(), {"A.ZIP", kDescTime, "a"}});
    const std::string listed = area / "FILE_ID.DIZ", renamed = area / "file_id.diz";
    const FileState before = StateOf(listed);

    // A child process each, so that each case has a host of its own (and may hide /proc from it
    // alone).
    const std::string outcome = (c.withoutProc ? WithoutProc : InChild)([&]() -> std::string {
      Host& host = NativeHost();
      Result<std::unique_ptr<Directory>> dir = host.OpenDirectory(area.path() + "/");
      if (!dir.ok()) return "error: the area does not open";
      Result<SurveyResult> survey = RunSurvey(host, **dir, "");
      if (!survey.ok()) return "error: no survey";
      if (!c.handleKept) survey->description.handle = nullptr;
      int look = 0;
      posix::beforeNameLook = [&] {
        if (++look != at) return;
        if (rename(listed.c_str(), renamed.c_str()) != 0) throw std::runtime_error("rename");
        if (c.newFileInItsPlace) WriteFile(listed, "new\r\n");
      };
      const AppendResult result = c.dryRun ? LookAtDescription(**dir, *survey, kText, false)
                                           : AppendToDescription(host, **dir, *survey, kText);
      posix::beforeNameLook = nullptr;
      const std::string made = look >= at ? "renamed" : "not renamed";
      if (result.failed()) return made + ", error " + std::to_string(result.error().number);
      return made;
    });
    VESKAR_SKIP_IF(SkippedIn(outcome));
    if (outcome == "not renamed") break;  // the run takes fewer looks
    ASSERT_EQ(outcome, "renamed");
    ++renamedRuns;
    EXPECT_EQ(StateOf(renamed),
              (FileState{before.bytes + (c.dryRun ? "" : kText), before.modified}));
    if (c.newFileInItsPlace) {
      EXPECT_EQ(ReadFile(listed), "new\r\n");
    } else {
      EXPECT_NE(access(listed.c_str(), F_OK), 0) << "a file made under the listed name";
    }
  }
  EXPECT_GT(renamedRuns, 0) << "no look at the name was seen";
}

INSTANTIATE_TEST_SUITE_P(
    Looks, RenamedAtALook,
    ::testing::Values(LookCase{"HandleKept", true, false, false, false},
                      LookCase{"HandleKeptNewFileInItsPlace", true, false, true, false},
                      LookCase{"NoHandle", false, false, false, false},
                      LookCase{"NoHandleNewFileInItsPlace", false, false, true, false},
                      LookCase{"WithoutProc", true, true, false, false},
                      LookCase{"WithoutProcNewFileInItsPlace", true, true, true, false},
                      LookCase{"WithoutProcNoHandle", false, true, false, false},
                      LookCase{"WithoutProcDryRun", true, true, false, true},
                      LookCase{"DryRun", true, false, false, true}),
    CaseName());

}  // namespace
}  // namespace veskar::test
