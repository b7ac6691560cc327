// A template of the run's own, end to end: --template FILE read by the rules of the template
// beside the program (its last name in any letter case, a relative name from the current
// directory), and named when it cannot be found.
#include <gtest/gtest.h>

#include <string>

#include "support/area.h"
#include "support/area_fixture.h"
#include "support/program.h"

namespace veskar::test {
namespace {

TEST_F(EndToEnd, TemplateOptionReadsTheFileNamed) {
  TempDir etc;
  WriteFile(etc / "Nightly.CTL", "Nightly &D\r\n");
  const std::string dir = HostPath(area.path());

  // Absolute, its last name in another letter case.
  RunResult run = veskar.Run({"--template", HostPath(etc / "nightly.ctl"), dir, "-"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(StateOf(Desc()), Appended("Nightly 99-08-15\r\n"));

  // Relative to the current directory.
  RunOptions inEtc;
  inEtc.cwd = etc.path();
  run = veskar.Run({"--template=Nightly.CTL", dir, "-"}, inEtc);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(StateOf(Desc()), Appended("Nightly 99-08-15\r\nNightly 99-08-15\r\n"));
  EXPECT_EQ(run.out + run.err, "");
}

TEST_F(EndToEnd, TemplateOptionNamesTheFileItCannotFind) {
  TempDir etc;
  const std::string missing = HostPath(etc / "gone.ctl");
  RunResult run = veskar.Run({"--template", missing, HostPath(area.path()), "-"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, " \r\nError! Can not find:  " + missing + "\r\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(StateOf(Desc()), Appended(""));

  // One it finds but cannot read to a text ends as the template beside the program would.
  WriteFile(etc / "empty.ctl", "");
  run = veskar.Run({"--template", HostPath(etc / "empty.ctl"), HostPath(area.path()), "-"});
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_EQ(run.out, "Runtime error 100 at 0001:0010.\r\n");
  EXPECT_EQ(StateOf(Desc()), Appended(""));
}

}  // namespace
}  // namespace veskar::test
