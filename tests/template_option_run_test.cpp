// A template of the run's own, end to end: --template FILE read by the rules of the template
// beside the program (its last name in any letter case, a relative name from the current
// directory), and named when it cannot be found; --check on the file a run would read: each
// fault a sysop meets flagged where it stands, the shipped templates passing, nothing written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/area_fixture.h"
#include "support/program.h"

namespace veskar::test {
namespace {

// The path with every link resolved, as a POSIX program names an open file.
std::string Resolved(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) throw std::runtime_error("realpath " + path);
  std::string resolved = real;
  free(real);
  return resolved;
}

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

// In a collection, a template that cannot be read is named on standard error, so that a cron
// line sending standard output nowhere keeps it; one area keeps its run-time error report.
TEST_F(EndToEnd, ACollectionNamesItsUnreadableTemplateOnStandardError) {
  TempDir etc;
  WriteFile(etc / "empty.ctl", "");
  const std::string given = HostPath(etc / "empty.ctl");
  const std::string named = kWindowsProgram ? given : Resolved(etc / "empty.ctl");
  RunResult run = veskar.Run({"--recursive", "--template", given, HostPath(area.path()), "-"});
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "veskar: " + named + ": Runtime error 100 at 0001:0010 (read past the end)\n");
  EXPECT_EQ(StateOf(Desc()), Appended(""));

  run = veskar.Run({"--template", given, HostPath(area.path()), "-"});
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_EQ(run.out, "Runtime error 100 at 0001:0010.\r\n");
  EXPECT_EQ(run.err, "");
}

// A template with one fault, and the finding --check gives it: where, and a part of its words.
struct TemplateFault {
  const char* name;
  std::string bytes;
  std::string place;  // "LINE:COLUMN: warning" or "...: error"
  std::string words;
};

class CheckedFault : public ::testing::TestWithParam<TemplateFault> {};

TEST_P(CheckedFault, IsFlaggedWhereItStands) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir etc;
  WriteFile(etc / "check.ctl", GetParam().bytes);
  const FileState before = StateOf(etc / "check.ctl");
  RunOptions inEtc;
  inEtc.cwd = etc.path();
  const RunResult run = veskar.Run({"--check", "--template", "check.ctl"}, inEtc);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // One line, named by the file and the place.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  const std::string place = "check.ctl:" + GetParam().place + ": ";
  EXPECT_NE(run.err.find(place), std::string::npos) << run.err << "lacks " << place;
  EXPECT_NE(run.err.find(GetParam().words), std::string::npos) << run.err;
  EXPECT_EQ(run.out.rfind("A sample area: FILE_ID.DIZ of 125-08-15", 0), 0u) << run.out;
  EXPECT_EQ(StateOf(etc / "check.ctl"), before);
  EXPECT_EQ(DirectoryOrder(etc.path()), std::vector<std::string>{"check.ctl"});
}

// Lines of 40 dots and CR LF: 42 bytes each, not wider than a description line.
std::string Lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += std::string(40, '.') + "\r\n";
  return lines;
}

const std::string kWide = "Added on &D, the newest file of this area &W\r\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, CheckedFault,
    ::testing::Values(
        TemplateFault{"UnknownCode", "Added &Q\r\n", "1:7: warning", "&Q is no code"},
        TemplateFault{"CodeCharacterAndABlank", "Added & &D\r\n", "1:7: warning",
                      "& followed by a space is no code"},
        TemplateFault{"CodeInAWord", "R&D tools: &F\r\n", "1:2: warning", "&D inside the word R&D"},
        TemplateFault{"ByteOrderMark", "\xef\xbb\xbf&D\r\n", "1:1: warning", "a byte-order mark"},
        TemplateFault{"LfLineEnds", "&D\n&F files\n", "1:3: warning", "the lines end in LF alone"},
        TemplateFault{"MixedLineEnds", "&D\r\n&F files\n", "2:9: warning",
                      "this line ends in LF alone"},
        TemplateFault{"NoFinalLineEnd", "Added &D", "1:9: warning", "no line end at the end"},
        TemplateFault{"WiderThan45Columns", kWide, "1:39: warning",
                      "this line can be 58 columns wide"},
        TemplateFault{"LongerThan255Bytes", Lines(6) + "&D\r\n", "7:1: warning",
                      "longer than 255 bytes once expanded"},
        TemplateFault{"CutInsideAUtf8Character", Lines(5) + std::string(44, '.') + "\xc3\xa9\r\n",
                      "6:45: warning", "inside the UTF-8 character"},
        TemplateFault{"FinalCodeCharacter", "Added &D\r\n&", "2:1: error", "a final &"},
        TemplateFault{"Empty", "", "1:1: error", "the template is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

// The shipped templates pass, the one beside the program read without --template.
TEST(CheckedTemplate, TheShippedTemplatesPass) {
  for (const char* name : {"VESKAR.CTL", "added-on.ctl", "diz-line.ctl", "info-date.ctl"}) {
    const std::string shipped = std::string(VESKAR_SOURCE_DIR) + "/examples/" + name;
    Installation veskar;
    veskar.SetTemplate(ReadFile(shipped));
    const RunResult beside = veskar.Run({"--check"});
    EXPECT_EQ(beside.exitCode, 0) << name << ": " << beside.err;
    EXPECT_EQ(beside.err, "") << name;
    EXPECT_NE(beside.out.find(" bytes:"), std::string::npos) << name << ": " << beside.out;
    const RunResult given = veskar.Run({"--template", HostPath(shipped), "--check"});
    EXPECT_EQ(given.exitCode, 0) << name << ": " << given.err;
    EXPECT_EQ(given.out, beside.out) << name;
  }
}

}  // namespace
}  // namespace veskar::test
