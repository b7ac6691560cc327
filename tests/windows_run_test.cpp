// veskar.exe as a Windows user meets it: the command line as typed, the usage, the attributes
// of its template, other programs that have the description open, and uploaders' names of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "run/version.h"
#include "support/area.h"
#include "support/description.h"
#include "support/other_user.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

// `text` between double quotes, then `after`. (Built up in place: g++ 12 warns wrongly
// (-Wrestrict) on "literal" + a temporary string.)
std::string Quoted(const std::string& text, std::string_view after = "") {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  quoted += after;
  return quoted;
}

class WindowsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    veskar.SetTemplate("+&D");
    MakeArea(area.path(), {Description()});
  }
  std::string Desc() const { return area / "FILE_ID.DIZ"; }

  Installation veskar;
  TempDir area;
};

// An MS-DOS open takes a file whatever its attributes; only the directory search leaves hidden
// and system files out.
TEST_F(WindowsRun, HiddenOrSystemTemplateIsRead) {
  std::string appended;
  for (const char* attributes : {"0x2", "0x4", "0x6", "0x27"}) {
    SetDosAttributes(veskar.TemplatePath(), attributes);
    const RunResult run = veskar.Run({HostPath(area.path()), "-"});
    EXPECT_EQ(run.exitCode, 0) << attributes;
    EXPECT_EQ(run.err, "") << attributes;
    appended += "+99-08-15";
    EXPECT_EQ(ReadFile(Desc()), "desc\r\n" + appended) << attributes;
  }
  EXPECT_EQ(ModifiedOf(Desc()), kDescTime);
}

// The command line as typed at a prompt, after the program: a quoted directory ending in a
// backslash keeps the separator and what follows.
TEST_F(WindowsRun, QuotedDirectoryMayEndInABackslash) {
  const std::string dir = area / "My Files";
  MakeDir(dir);
  MakeArea(dir, {Description("")});
  // Typed as "Z:\...\My Files\": the backslash before the closing quote.
  const std::string quoted = Quoted(HostPath(dir) + "\\");
  struct Case {
    std::string tail;
    std::string appended;
  };
  const Case cases[] = {
      {quoted + " -", "+99-08-15"},
      {quoted + " / more", "+99/08/15"},
      {quoted + "-", "+99-08-15"},
      {quoted, "+990815"},
      {quoted + " \"-\"", "+99-08-15"},
      {Quoted(HostPath(dir) + "\\\\", " ."), "+99.08.15"},  // the backslash doubled: no quote kept
      {Quoted(HostPath(dir), " -"), "+99-08-15"},
  };
  std::string expected;
  for (const Case& c : cases) {
    const RunResult run =
        RunProgram({CommandStarter(), Quoted(HostPath(veskar.program()), " ") + c.tail});
    EXPECT_EQ(run.exitCode, 0) << c.tail << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.tail;
    expected += c.appended;
    EXPECT_EQ(ReadFile(dir + "/FILE_ID.DIZ"), expected) << c.tail;
  }
  EXPECT_EQ(ReadFile(Desc()), "desc\r\n");
}

// The lines of `text` if each ends in CR LF; empty when one ends otherwise.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) return {};
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST_F(WindowsRun, UsageLinesEndInCrLfAndNameTheReadmeBesideTheProgram) {
  for (const char* spelling : {"--help", "-h", "/?"}) {
    const RunResult run = veskar.Run({spelling});
    EXPECT_EQ(run.exitCode, 0) << spelling;
    EXPECT_EQ(run.err, "") << spelling;
    const std::vector<std::string> lines = CrLfLines(run.out);
    ASSERT_GE(lines.size(), 10u) << spelling << ":\n" << run.out;
    EXPECT_EQ(lines[0], "Usage: veskar [OPTION]... DIRECTORY [SEPARATOR]");
    EXPECT_EQ(lines[1], "       veskar --help | -h | /? | --version");
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << spelling << ": " << line;
    }
    EXPECT_NE(run.out.find("\r\nTemplate: " + veskar.ProgramDir() + "VESKAR.CTL\r\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(lines.back(), "See README.txt beside veskar.exe.");
    EXPECT_EQ(run.out.find("veskar(1)"), std::string::npos) << run.out;
  }
  const RunResult version = veskar.Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "veskar " + std::string(kVersion) + "\r\n");
}

// A run of veskar.exe on the area while another Windows program holds its description as
// `how` says (support/start_command_line.cpp: "write", "lock").
RunResult RunWhileHeld(const Installation& veskar, const std::string& area, const std::string& desc,
                       const char* how) {
  return RunProgram({CommandStarter(), "--holding", how, HostPath(desc),
                     Quoted(HostPath(veskar.program()), " ") + Quoted(HostPath(area), " -")});
}

// An upload still being written: the run leaves the description alone, bytes and date, and
// says so with the sharing violation at the append's open.
TEST_F(WindowsRun, DescriptionAnotherProgramWritesIsLeftAlone) {
  const FileState before = StateOf(Desc());
  const RunResult run = RunWhileHeld(veskar, area.path(), Desc(), "write");
  EXPECT_EQ(run.exitCode, 32) << run.err;
  EXPECT_EQ(run.out, "Runtime error 032 at 0002:0010.\r\n");
  EXPECT_EQ(StateOf(Desc()), before);
}

// Another program's lock on the description's bytes keeps nothing from the end of the file, and
// no run waits for it: runs take turns on a lock of their user's own (windows_turns_test.cpp).
TEST_F(WindowsRun, AnotherProgramsLockOnTheDescriptionDoesNotStopTheRun) {
  const RunResult run = RunWhileHeld(veskar, area.path(), Desc(), "lock");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(StateOf(Desc()), (FileState{"desc\r\n+99-08-15", kDescTime}));
}

// Of two spellings of the description, neither the exact name, the one an uploader owns does
// not take the text, even where the directory lists it first (wine shows the files of any
// other user as owned by one account of nobody's).
TEST_F(WindowsRun, CaseVariantOfAnotherUsersDoesNotTakeTheText) {
  VESKAR_SKIP_IF(NeedsRoot("to give a file to another user"));
  ASSERT_EQ(std::remove(Desc().c_str()), 0);
  MakeArea(area.path(), {{"file_id.diz", kDescTime, "file_id.diz\r\n"},
                         {"File_Id.Diz", kDescTime, "File_Id.Diz\r\n"}});
  std::vector<std::string> order;
  for (const std::string& name : DirectoryOrder(area.path())) {
    if (name == "file_id.diz" || name == "File_Id.Diz") order.push_back(name);
  }
  ASSERT_EQ(order.size(), 2u);
  const std::string uploaders = area / order[0];
  const std::string sysops = area / order[1];
  if (chown(uploaders.c_str(), kStranger, kStranger) != 0) {
    throw std::runtime_error("chown " + uploaders + ": " + std::strerror(errno));
  }
  const FileState uploadersBefore = StateOf(uploaders);
  const RunResult run = veskar.Run({HostPath(area.path()), "-"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(StateOf(sysops), (FileState{order[1] + "\r\n+99-08-15", kDescTime}));
  EXPECT_EQ(StateOf(uploaders), uploadersBefore);
}

}  // namespace
}  // namespace veskar::test
