// Where a run speaks up, on a scripted host: a collection with no description at all ends with a
// line and 1, as one area without a description ends with 1; --verbose names each area that got
// its text and gives the counts off a terminal too, and in a dry run keeps standard output to the
// records.
#include <gtest/gtest.h>

#include <functional>

#include "run/run_sequence.h"
#include "support/case_name.h"
#include "support/description.h"
#include "support/scripted_host.h"

namespace veskar::test {
namespace {

using test::PrintTo;

const std::string kText = "Added 99-08-15\r\n";

class SpeakingUp : public ::testing::Test {
 protected:
  void SetUp() override { host.files["/prog/VESKAR.CTL"].bytes = "Added &D\r\n"; }
  ScriptedFile& Area(const std::string& dir) {
    ScriptedFile& desc = host.files[dir + "FILE_ID.DIZ"];
    desc.bytes = "desc\r\n";
    desc.modified = kDescTime;
    return desc;
  }
  int Run(std::vector<std::string> args) {
    args.push_back("/c/");
    args.push_back("-");
    return RunVeskar(host, args);
  }

  ScriptedHost host;
};

// Collections in which no area has a description: whatever the options, a line and 1.
struct EmptyCollection {
  const char* name;
  std::function<void(ScriptedHost&)> make;
};

class NoDescriptionAnywhere : public SpeakingUp,
                              public ::testing::WithParamInterface<EmptyCollection> {};

TEST_P(NoDescriptionAnywhere, EndsWithALineAndExitCode1) {
  GetParam().make(host);
  const std::string line = "veskar: /c/: no FILE_ID.DIZ in any directory\n";
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-r"}, {"-r", "--once"}, {"-r", "--dry-run"}}) {
    host.error.clear();
    EXPECT_EQ(Run(options), 1) << options.back();
    EXPECT_EQ(host.error, line) << options.back();
    EXPECT_EQ(host.output, "");
    EXPECT_EQ(host.console, std::vector<std::string>{});
  }
  // One area of it, as ever: 1 and nothing printed.
  host.error.clear();
  EXPECT_EQ(RunVeskar(host, {"/c/", "-"}), 1);
  EXPECT_EQ(host.error + host.output, "");
}

INSTANTIATE_TEST_SUITE_P(Collections, NoDescriptionAnywhere,
                         ::testing::Values(EmptyCollection{"AnEmptyTop",
                                                           [](ScriptedHost& h) { h.dirs["/c/"]; }},
                                           EmptyCollection{"AreasWithoutDescriptions",
                                                           [](ScriptedHost& h) {
                                                             h.files["/c/README"];
                                                             h.files["/c/a/A.ZIP"];
                                                             h.dirs["/c/a/b/"];
                                                           }},
                                           EmptyCollection{"DescriptionsOnlyWhereTheWalkDoesNotGo",
                                                           [](ScriptedHost& h) {
                                                             h.files["/c/.hidden/FILE_ID.DIZ"];
                                                             h.dirs["/c/link/"].link = true;
                                                             h.files["/c/link/FILE_ID.DIZ"];
                                                           }}),
                         CaseName());

// A failure says more than the line would: its number stands, and the line is not given.
TEST_F(SpeakingUp, AFailureWithoutAnyDescriptionKeepsItsNumber) {
  host.files["/c/a/README"];
  host.dirs["/c/a/"].listError = kReadFault;
  EXPECT_EQ(Run({"-r"}), 161);
  EXPECT_EQ(host.error, "veskar: /c/a/: Runtime error 161 at 0003:0020 (read fault)\n");
}

// On a terminal the line comes where failures come, before the counts.
TEST_F(SpeakingUp, OnATerminalTheLineComesBeforeTheCounts) {
  host.dirs["/c/"];
  host.columns = 80;
  EXPECT_EQ(Run({"-r"}), 1);
  const std::string progress = "veskar: 0 done, in /c/";
  EXPECT_EQ(host.error, "\r" + progress + "\r" + std::string(progress.size(), ' ') +
                            "\rveskar: /c/: no FILE_ID.DIZ in any directory\n"
                            "\rveskar: 1 directories: 0 appended, 0 already there, 0 failed, 1 "
                            "without a description\n");
}

class Verbose : public SpeakingUp {
 protected:
  void SetUp() override {
    SpeakingUp::SetUp();
    Area("/c/");
    Area("/c/a/").bytes += kText;  // has it: nothing with --once
    Area("/c/b/").openError = kAccessDenied;
    Area("/c/c\n\x1b[1m/");  // a name that would make a line of its own
    host.files["/c/d/README"];
  }
};

TEST_F(Verbose, NamesEachAreaThatGotItsTextAndGivesTheCounts) {
  EXPECT_EQ(Run({"-r", "--once", "-v"}), 5);
  EXPECT_EQ(host.output,
            "appended: /c/FILE_ID.DIZ\n"
            "appended: /c/c\\n\\e[1m/FILE_ID.DIZ\n");
  EXPECT_EQ(host.error,
            "veskar: /c/b/FILE_ID.DIZ: Runtime error 005 at 0002:0010 (access denied)\n"
            "veskar: 5 directories: 2 appended, 1 already there, 1 failed, 1 without a "
            "description\n");
  EXPECT_EQ(host.files.at("/c/FILE_ID.DIZ").bytes, "desc\r\n" + kText);

  // Without -v, off a terminal, only the failure.
  host.output.clear();
  host.error.clear();
  EXPECT_EQ(Run({"-r", "--once"}), 5);
  EXPECT_EQ(host.output, "");
  EXPECT_EQ(host.error,
            "veskar: /c/b/FILE_ID.DIZ: Runtime error 005 at 0002:0010 (access denied)\n");
}

// On a terminal the progress line is cleared before each line on standard output, and the
// counts take its place at the end, once.
TEST_F(Verbose, OnATerminalTheLinesGoAroundTheProgressLine) {
  host.columns = 80;
  host.tick = 1000;
  EXPECT_EQ(Run({"-r", "--once", "--verbose"}), 5);
  EXPECT_EQ(host.output,
            "appended: /c/FILE_ID.DIZ\n"
            "appended: /c/c\\n\\e[1m/FILE_ID.DIZ\n");
  const std::string first = "veskar: 0 done, in /c/";
  EXPECT_EQ(host.error.rfind("\r" + first + "\r" + std::string(first.size(), ' ') + "\r", 0), 0u)
      << host.error;
  const std::string counts =
      "veskar: 5 directories: 2 appended, 1 already there, 1 failed, 1 without a description";
  EXPECT_EQ(host.error.find(counts), host.error.rfind(counts));
  EXPECT_EQ(host.error.substr(host.error.rfind('\r') + 1, counts.size()), counts);
}

// A dry run's standard output is the records programs read: the lines go to standard error.
TEST_F(Verbose, InADryRunTheLinesGoToStandardError) {
  EXPECT_EQ(Run({"-r", "--once", "-v", "--dry-run"}), 5);
  const auto record = [](const std::string& path) {
    return std::to_string(path.size()) + " 16 " + path + "\n" + kText + "\n";
  };
  EXPECT_EQ(host.output, record("/c/FILE_ID.DIZ") + record("/c/c\n\x1b[1m/FILE_ID.DIZ"));
  EXPECT_EQ(host.error,
            "to append: /c/FILE_ID.DIZ\n"
            "veskar: /c/b/FILE_ID.DIZ: Runtime error 005 at 0002:0010 (access denied)\n"
            "to append: /c/c\\n\\e[1m/FILE_ID.DIZ\n"
            "veskar: 5 directories: 2 to append, 1 already there, 1 failed, 1 without a "
            "description\n");
  EXPECT_EQ(host.files.at("/c/FILE_ID.DIZ").writeCalls, 0);
}

// One area: its line, and no counts; in the host's line end.
TEST_F(Verbose, OneAreaGetsItsLineInTheHostsLineEnd) {
  host.hostConventions = WindowsConventions();
  EXPECT_EQ(RunVeskar(host, {"-v", "/c/", "-"}), 0);
  EXPECT_EQ(host.output, "appended: /c/FILE_ID.DIZ\r\n");
  EXPECT_EQ(host.error, "");
  EXPECT_EQ(RunVeskar(host, {"-v", "--once", "/c/", "-"}), 0);
  EXPECT_EQ(host.output, "appended: /c/FILE_ID.DIZ\r\n");  // had it: no second line
}

// A line that cannot be written ends the run as a dry run's record does.
TEST_F(Verbose, ALineThatCannotBeWrittenEndsTheRun) {
  host.outputError = kDiskFull;
  EXPECT_EQ(Run({"-r", "-v"}), 1);
  EXPECT_EQ(host.error, "veskar: write error: disk full (101)\n");
  EXPECT_EQ(host.files.at("/c/FILE_ID.DIZ").bytes, "desc\r\n" + kText);
  EXPECT_TRUE(host.files.at("/c/a/FILE_ID.DIZ").opened.empty());  // the walk stopped there
}

}  // namespace
}  // namespace veskar::test
