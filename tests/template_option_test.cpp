// A template of the run's own (--template FILE) on a scripted host: read instead of the one
// beside the program, by the same rules, and named when it cannot be found; and --check, which
// judges the template a run would read and writes nothing.
#include <gtest/gtest.h>

#include <functional>

#include "run/run_sequence.h"
#include "support/case_name.h"
#include "support/description.h"
#include "support/scripted_host.h"

namespace veskar::test {
namespace {

using test::PrintTo;

const std::string kBeside = "/prog/VESKAR.CTL";
const std::string kOwn = "/etc/veskar/nightly.ctl";

class TemplateOption : public ::testing::Test {
 protected:
  void SetUp() override {
    host.files[kBeside].bytes = "Beside &D\r\n";
    host.files[kOwn].bytes = "Own &D\r\n";
    Area("/c/");
    Area("/c/a/");
  }
  void Area(const std::string& dir) {
    ScriptedFile& desc = host.files[dir + "FILE_ID.DIZ"];
    desc.bytes = "desc\r\n";
    desc.modified = kDescTime;
  }
  const std::string& Desc(const std::string& dir) {
    return host.files.at(dir + "FILE_ID.DIZ").bytes;
  }

  ScriptedHost host;
};

// Each spelling of the option, for one area and a collection: the file named is read, the one
// beside the program is not even opened.
TEST_F(TemplateOption, ReadsTheFileNamedInsteadOfTheOneBesideTheProgram) {
  host.files[kBeside].openError = kAccessDenied;  // an open of it would show
  const std::vector<std::vector<std::string>> commands = {
      {"--template", kOwn, "/c/", "-"},
      {"--template=" + kOwn, "/c/", "-"},
      {"-r", "--template", kOwn, "/c/", "-"},
  };
  std::string added = "desc\r\n";
  for (const std::vector<std::string>& args : commands) {
    const int opens = host.templateOpens;
    EXPECT_EQ(RunVeskar(host, args), 0) << args[0];
    EXPECT_EQ(host.templateOpens, opens + 1) << args[0];
    added += "Own 99-08-15\r\n";
    EXPECT_EQ(Desc("/c/"), added) << args[0];
  }
  EXPECT_EQ(Desc("/c/a/"), "desc\r\nOwn 99-08-15\r\n");
  EXPECT_EQ(host.console, std::vector<std::string>{});
  EXPECT_EQ(host.output, "");
  EXPECT_EQ(host.error, "");

  // Without the option, the one beside the program as ever.
  host.files[kBeside].openError = kNoError;
  EXPECT_EQ(RunVeskar(host, {"/c/a/", "-"}), 0);
  EXPECT_EQ(Desc("/c/a/"), "desc\r\nOwn 99-08-15\r\nBeside 99-08-15\r\n");
}

// What cannot be opened gets the classic report naming the file given, whatever the cause; what
// cannot be read, the run-time error report, as the template beside the program does.
struct OwnTemplateFault {
  const char* name;
  std::function<void(ScriptedHost&)> make;
  int exitCode;
  std::vector<std::string> console;
  std::string output;
};

class OwnTemplateFaults : public TemplateOption,
                          public ::testing::WithParamInterface<OwnTemplateFault> {};

TEST_P(OwnTemplateFaults, EndTheRunAsTheTemplateBesideTheProgramDoes) {
  GetParam().make(host);
  EXPECT_EQ(RunVeskar(host, {"--template", kOwn, "/c/", "-"}), GetParam().exitCode);
  EXPECT_EQ(host.console, GetParam().console);
  EXPECT_EQ(host.waitedMs, GetParam().console.empty() ? 0 : 2000);
  EXPECT_EQ(host.output, GetParam().output);
  EXPECT_EQ(Desc("/c/"), "desc\r\n");
}

const std::vector<std::string> kCannotFindOwn = {" ", "Error! Can not find:  " + kOwn};

INSTANTIATE_TEST_SUITE_P(
    Faults, OwnTemplateFaults,
    ::testing::Values(
        OwnTemplateFault{"Missing", [](ScriptedHost& h) { h.files.erase(kOwn); }, 1, kCannotFindOwn,
                         ""},
        OwnTemplateFault{"CannotBeOpened",
                         [](ScriptedHost& h) { h.files[kOwn].openError = kAccessDenied; }, 1,
                         kCannotFindOwn, ""},
        OwnTemplateFault{"Empty",
                         [](ScriptedHost& h) { h.files[kOwn].bytes = ""; },
                         100,
                         {},
                         "Runtime error 100 at 0001:0010.\r\n"},
        OwnTemplateFault{"FinalCodeCharacter",
                         [](ScriptedHost& h) { h.files[kOwn].bytes = "Own &"; },
                         100,
                         {},
                         "Runtime error 100 at 0001:0020.\r\n"},
        OwnTemplateFault{"ReadFault",
                         [](ScriptedHost& h) { h.files[kOwn].readError = kReadFault; },
                         161,
                         {},
                         "Runtime error 161 at 0001:0010.\r\n"}),
    CaseName());

// A relative name is the host's to resolve from the current directory: the run passes it on as
// given, and the report shows it so.
TEST_F(TemplateOption, ARelativeNameIsLookedForAsGiven) {
  EXPECT_EQ(RunVeskar(host, {"--template", "nightly.ctl", "/c/", "-"}), 1);
  EXPECT_EQ(host.console, (std::vector<std::string>{" ", "Error! Can not find:  nightly.ctl"}));
  host.files["nightly.ctl"].bytes = "Relative &D\r\n";
  EXPECT_EQ(RunVeskar(host, {"--template", "nightly.ctl", "/c/", "-"}), 0);
  EXPECT_EQ(Desc("/c/"), "desc\r\nRelative 99-08-15\r\n");
}

class Check : public TemplateOption {
 protected:
  // A run of --check that must leave every description and the template as they were.
  int RunCheck(std::vector<std::string> args) {
    args.insert(args.begin(), "--check");
    const int exitCode = RunVeskar(host, args);
    for (const char* dir : {"/c/", "/c/a/"}) {
      EXPECT_EQ(Desc(dir), "desc\r\n") << dir;
      EXPECT_TRUE(host.files.at(std::string(dir) + "FILE_ID.DIZ").opened.empty()) << dir;
    }
    for (const auto& [path, file] : host.files) EXPECT_EQ(file.writeCalls, 0) << path;
    return exitCode;
  }
};

const std::string kSampleHead =
    "A sample area: FILE_ID.DIZ of 125-08-15, an info file of 125-08-14,\n"
    "12 files from 98-01-03 to 125-08-15. ";

TEST_F(Check, ATemplateWithNothingWrongPrintsItsSampleAndSucceeds) {
  host.files[kBeside].bytes = "Added &D, info &N\r\n&F files from &O to &W\r\n";
  EXPECT_EQ(RunCheck({}), 0);
  EXPECT_EQ(host.error, "");
  EXPECT_EQ(host.output, kSampleHead +
                             "Its text, 70 bytes:\n"
                             "Added 125-08-15, info 125-08-14\r\n12 files from 98-01-03 to "
                             "125-08-15\r\n");
  EXPECT_EQ(host.console, std::vector<std::string>{});
}

// The findings on standard error, named by the file the template is (its links resolved, shown
// as paths are), the sample on standard output, ended by a line end where the text has none.
TEST_F(Check, EachFindingIsALineOnStandardErrorAndTheExitCodeIs1) {
  host.files[kOwn].bytes = "R&D &Q\n";
  host.files[kOwn].resolvedPath = "/srv/conf/night\x1b.ctl";
  EXPECT_EQ(RunCheck({"--template", kOwn}), 1);
  EXPECT_EQ(host.error,
            "/srv/conf/night\\e.ctl:1:2: warning: &D inside the word R&D is the code for the "
            "description file date: the run writes that there\n"
            "/srv/conf/night\\e.ctl:1:5: warning: &Q is no code: the run drops both bytes (the "
            "codes are &D &N &O &W &F)\n"
            "/srv/conf/night\\e.ctl:1:7: warning: the lines end in LF alone (1): a description's "
            "lines end in CR LF\n");
  EXPECT_EQ(host.output, kSampleHead + "Its text, 12 bytes:\nR125-08-15 \n");

  host.error.clear();
  host.output.clear();
  host.files[kOwn].bytes = "&D";       // no line end: the sample gets one
  host.files[kOwn].resolvedPath = "";  // the host cannot tell: the name looked for
  EXPECT_EQ(RunCheck({"--template", kOwn}), 1);
  EXPECT_EQ(host.error, kOwn +
                            ":1:3: warning: no line end at the end: the next text added is glued "
                            "to this template's last line\n");
  EXPECT_EQ(host.output, kSampleHead + "Its text, 9 bytes:\n125-08-15\n");
}

// What a run stops at is an error of the check, and there is no sample text.
TEST_F(Check, ATemplateARunStopsAtHasNoText) {
  for (const std::string bytes : {"", "Added &D\r\n&"}) {
    host.files[kBeside].bytes = bytes;
    host.error.clear();
    host.output.clear();
    EXPECT_EQ(RunCheck({}), 1) << bytes;
    EXPECT_NE(host.error.find("/prog/VESKAR.CTL:"), std::string::npos) << host.error;
    EXPECT_NE(host.error.find(": error: "), std::string::npos) << host.error;
    EXPECT_EQ(host.output, kSampleHead + "No text: a run stops at this template.\n") << bytes;
  }
}

TEST_F(Check, EndsAsARunWouldWhereTheTemplateCannotBeHad) {
  host.files.erase(kOwn);
  EXPECT_EQ(RunCheck({"--template", kOwn}), 1);
  EXPECT_EQ(host.console, kCannotFindOwn);
  EXPECT_EQ(host.waitedMs, 2000);
  EXPECT_EQ(host.output + host.error, "");

  host.files[kBeside].readError = kReadFault;
  EXPECT_EQ(RunCheck({}), 161);
  EXPECT_EQ(host.error, "veskar: /prog/VESKAR.CTL: Runtime error 161 at 0001:0010 (read fault)\n");
  EXPECT_EQ(host.output, "");
}

TEST_F(Check, FollowsTheHostsLineEndsAndFailsWhenItsSampleCannotBeWritten) {
  host.hostConventions = WindowsConventions();
  EXPECT_EQ(RunCheck({}), 0);
  EXPECT_EQ(host.output,
            "A sample area: FILE_ID.DIZ of 125-08-15, an info file of 125-08-14,\r\n"
            "12 files from 98-01-03 to 125-08-15. Its text, 18 bytes:\r\nBeside 125-08-15\r\n");
  host.outputError = kDiskFull;
  EXPECT_EQ(RunCheck({}), 1);
  EXPECT_EQ(host.error, "veskar: write error: disk full (101)\n");
}

}  // namespace
}  // namespace veskar::test
