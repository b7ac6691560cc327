#include "run/options.h"

#include <gtest/gtest.h>

namespace veskar {
namespace {

const std::vector<std::string_view> kPosixHelp{"--help", "-h"};
const std::vector<std::string_view> kWindowsHelp{"--help", "-h", "/?"};

std::string Shown(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += "[" + a + "]";
  return text;
}

struct RunCase {
  std::vector<std::string> args;
  CommandKind kind;
  RunModes modes;
  bool classic;
  std::vector<std::string> operands;
  const std::vector<std::string_view>* help = &kPosixHelp;
};

TEST(Options, ComeBeforeTheDirectoryAndEndAtTheFirstOtherArgumentOrAtTwoDashes) {
  const RunModes none;
  const RunModes recursive{true, false, false};
  const RunModes all{true, true, true};
  const RunCase cases[] = {
      // The classic command, as it always was.
      {{"/srv/files", "-"}, CommandKind::kRun, none, true, {"/srv/files", "-"}},
      {{"/srv/files", "--", "x"}, CommandKind::kRun, none, true, {"/srv/files", "--", "x"}},
      {{"-", "-"}, CommandKind::kRun, none, true, {"-", "-"}},
      {{}, CommandKind::kRun, none, true, {}},
      {{""}, CommandKind::kRun, none, true, {""}},
      // Options, each spelling, in any order and repeated.
      {{"--recursive", "/srv/files", "-"},
       CommandKind::kRun,
       recursive,
       false,
       {"/srv/files", "-"}},
      {{"-r", "/srv/files"}, CommandKind::kRun, recursive, false, {"/srv/files"}},
      {{"--once", "/srv/files"}, CommandKind::kRun, {false, true, false}, false, {"/srv/files"}},
      {{"--dry-run", "d"}, CommandKind::kRun, {false, false, true}, false, {"d"}},
      {{"--dry-run", "--once", "-r", "-r", "d"}, CommandKind::kRun, all, false, {"d"}},
      // "--" ends them: what follows is DIRECTORY, whatever it begins with.
      {{"--", "-dir", "-"}, CommandKind::kRun, none, false, {"-dir", "-"}},
      {{"-r", "--", "--once"}, CommandKind::kRun, recursive, false, {"--once"}},
      {{"-r", "--", "--", "-"}, CommandKind::kRun, recursive, false, {"--", "-"}},
      // A lone '-' is no option: it is DIRECTORY.
      {{"-r", "-", "-"}, CommandKind::kRun, recursive, false, {"-", "-"}},
      // The questions: alone as always, and among options.
      {{"--help"}, CommandKind::kHelp, none, true, {}},
      {{"-h"}, CommandKind::kHelp, none, true, {}},
      {{"--version"}, CommandKind::kVersion, none, true, {}},
      {{"/?"}, CommandKind::kHelp, none, true, {}, &kWindowsHelp},
      {{"-r", "--help", "/srv/files"}, CommandKind::kHelp, recursive, false, {}},
      {{"--help", "-", "extra"}, CommandKind::kHelp, none, false, {}},
      {{"--version", "--help"}, CommandKind::kVersion, none, false, {}},
      // "/?" is no option where the host does not take it.
      {{"/?"}, CommandKind::kRun, none, true, {"/?"}},
      {{"d", "/?"}, CommandKind::kRun, none, true, {"d", "/?"}},
  };
  for (const RunCase& c : cases) {
    const Command command = ReadCommand(c.args, *c.help);
    EXPECT_EQ(command.kind, c.kind) << Shown(c.args);
    EXPECT_EQ(command.refusal, "") << Shown(c.args);
    EXPECT_EQ(command.modes, c.modes) << Shown(c.args);
    if (c.kind != CommandKind::kRun) continue;
    EXPECT_EQ(command.classic, c.classic) << Shown(c.args);
    EXPECT_EQ(command.operands, c.operands) << Shown(c.args);
  }
}

struct RefusedCase {
  std::vector<std::string> args;
  std::string why;  // the line without "veskar: " and " (see veskar --help)\n"
  const std::vector<std::string_view>* help = &kPosixHelp;
};

TEST(Options, UnknownMisplacedOrWithoutDirectoryAreRefusedWithALineSayingWhy) {
  const RefusedCase cases[] = {
      {{"--dry"}, "unknown option: --dry"},
      {{"-R", "d"}, "unknown option: -R"},
      {{"-rx", "d"}, "unknown option: -rx"},
      {{"--once=yes", "d"}, "unknown option: --once=yes"},
      {{"-r", "--HELP"}, "unknown option: --HELP"},
      {{"-r", "-v", "--help"}, "unknown option: -v"},
      {{"--help", "-x"}, "unknown option: -x"},
      // After DIRECTORY an option would be taken as the separator, and the run made unasked.
      {{"d", "--dry-run"}, "--dry-run after DIRECTORY: options go before it"},
      {{"d", "-", "-r"}, "-r after DIRECTORY: options go before it"},
      {{"-r", "d", "--once"}, "--once after DIRECTORY: options go before it"},
      {{"d", "--help"}, "--help after DIRECTORY: options go before it"},
      {{"d", "/?"}, "/? after DIRECTORY: options go before it", &kWindowsHelp},
      {{"-r"}, "no DIRECTORY given"},
      {{"--"}, "no DIRECTORY given"},
      {{"--once", ""}, "no DIRECTORY given"},
  };
  for (const RefusedCase& c : cases) {
    const Command command = ReadCommand(c.args, *c.help);
    EXPECT_EQ(command.kind, CommandKind::kRefused) << Shown(c.args);
    EXPECT_EQ(command.refusal, "veskar: " + c.why + " (see veskar --help)\n") << Shown(c.args);
  }
}

}  // namespace
}  // namespace veskar
