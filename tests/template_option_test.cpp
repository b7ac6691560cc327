// A template of the run's own (--template FILE) on a scripted host: read instead of the one
// beside the program, by the same rules, and named when it cannot be found.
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

}  // namespace
}  // namespace veskar::test
