/*
 * Feeds argument lists to ReadCommand and compares the Command that comes back, under POSIX and
 * Windows conventions. Two tables carry most of the cases: the first holds commands read without a
 * refusal, the second commands turned down with an exact line. Two further tests read single
 * commands, for options that carry a value and for --check. The cases share nothing but the two
 * constant conventions.
 */
#include <gtest/gtest.h>

#include "run/command_line.h"
#include "support/conventions.h"

namespace veskar {
namespace {

// Table rows keep the address of one of these two, so both have to outlive the rows. The rows show
// where they differ: "C:\FILES" gains a backslash under kWindows, "/srv/files" a slash under
// kPosix, and "/?" asks for help only under kWindows.
const Conventions kPosix = test::PosixConventions();
const Conventions kWindows = test::WindowsConventions();

// Brackets keep the argument boundaries and empty arguments visible in a failure message: {"-r",
// ""} shows as [-r][], and an empty list as nothing.
std::string Shown(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += "[" + a + "]";
  return text;
}

// The modes of the first three options; the others as they are by default.
RunModes Modes(bool recursive, bool once, bool dryRun) {
  RunModes modes;
  modes.recursive = recursive;
  modes.once = once;
  modes.dryRun = dryRun;
  return modes;
}

// One argument list and what reading it should give. The kind and modes are compared for every
// row, but classic, targetDir and dateSeparator only where the kind is kRun; in other rows their
// values are not looked at.
struct RunCase {
  std::vector<std::string> args;
  CommandKind kind;
  RunModes modes;
  bool classic;
  std::string targetDir = "";  // for kRun
  std::string dateSeparator = "";
  const Conventions* host = &kPosix;
};

// A run whose first argument is no option is read the classic way: DIRECTORY, then a separator cut
// to one character, so "--" gives "-" and, under POSIX, "/?" gives "/". With an option or "--" in
// front, classic is false even if the modes stay at their defaults, as for {"--", "-dir", "-"}.
TEST(Options, ComeBeforeTheDirectoryAndEndAtTheFirstOtherArgumentOrAtTwoDashes) {
  const RunModes none;
  const RunModes recursive = Modes(true, false, false);
  const RunModes all = Modes(true, true, true);
  const RunCase cases[] = {
      // The classic command, as it always was.
      {{"/srv/files", "-"}, CommandKind::kRun, none, true, "/srv/files/", "-"},
      {{"/srv/files", "--", "x"}, CommandKind::kRun, none, true, "/srv/files/", "-"},
      {{"-", "-"}, CommandKind::kRun, none, true, "-/", "-"},
      {{"/srv/files"}, CommandKind::kRun, none, true, "/srv/files/", ""},
      {{}, CommandKind::kNoDirectory, none, true},
      {{""}, CommandKind::kNoDirectory, none, true},
      {{"", "-"}, CommandKind::kNoDirectory, none, true},
      // Options, each spelling, in any order and repeated.
      {{"--recursive", "/srv/files", "-"}, CommandKind::kRun, recursive, false, "/srv/files/", "-"},
      {{"-r", "/srv/files"}, CommandKind::kRun, recursive, false, "/srv/files/", ""},
      {{"--once", "/srv/files"},
       CommandKind::kRun,
       Modes(false, true, false),
       false,
       "/srv/files/",
       ""},
      {{"--dry-run", "d"}, CommandKind::kRun, Modes(false, false, true), false, "d/", ""},
      {{"--dry-run", "--once", "-r", "-r", "d"}, CommandKind::kRun, all, false, "d/", ""},
      // "--" ends them: what follows is DIRECTORY, whatever it begins with.
      {{"--", "-dir", "-"}, CommandKind::kRun, none, false, "-dir/", "-"},
      {{"-r", "--", "--once"}, CommandKind::kRun, recursive, false, "--once/", ""},
      {{"-r", "--", "--", "-"}, CommandKind::kRun, recursive, false, "--/", "-"},
      // A lone '-' is no option: it is DIRECTORY.
      {{"-r", "-", "-"}, CommandKind::kRun, recursive, false, "-/", "-"},
      // The questions: alone as always, and among options.
      {{"--help"}, CommandKind::kHelp, none, true},
      {{"-h"}, CommandKind::kHelp, none, true},
      {{"--version"}, CommandKind::kVersion, none, true},
      {{"/?"}, CommandKind::kHelp, none, true, "", "", &kWindows},
      {{"-r", "--help", "/srv/files"}, CommandKind::kHelp, recursive, false},
      {{"--help", "-", "extra"}, CommandKind::kHelp, none, false},
      {{"--version", "--help"}, CommandKind::kVersion, none, false},
      // "/?" is no option where the host does not take it.
      {{"/?"}, CommandKind::kRun, none, true, "/?/", ""},
      {{"d", "/?"}, CommandKind::kRun, none, true, "d/", "/"},
      // The host's own separator ends DIRECTORY.
      {{"C:\\FILES", "-"}, CommandKind::kRun, none, true, "C:\\FILES\\", "-", &kWindows},
      {{"-r", "C:/FILES/"}, CommandKind::kRun, recursive, false, "C:/FILES/", "", &kWindows},
  };
  for (const RunCase& c : cases) {
    const Command command = ReadCommand(c.args, *c.host, "/usr/bin/veskar");
    EXPECT_EQ(command.kind, c.kind) << Shown(c.args);
    // Holds for kNoDirectory too: an empty list or an empty first argument has a kind of its own
    // and no refusal line, while {"-r"} is kRefused and says why.
    EXPECT_EQ(command.refusal, "") << Shown(c.args);
    EXPECT_EQ(command.modes, c.modes) << Shown(c.args);
    // The program's directory is settled whatever the command asks.
    EXPECT_EQ(command.settings.programDir, "/usr/bin/") << Shown(c.args);
    if (c.kind != CommandKind::kRun) continue;
    EXPECT_EQ(command.classic, c.classic) << Shown(c.args);
    EXPECT_EQ(command.settings.targetDir, c.targetDir) << Shown(c.args);
    EXPECT_EQ(command.settings.dateSeparator, c.dateSeparator) << Shown(c.args);
  }
}

struct RefusedCase {
  std::vector<std::string> args;
  std::string why;  // the line without "veskar: " and " (see veskar --help)\n"
  const Conventions* host = &kPosix;
};

// A question does not end the reading: {"--help", "-x"} and {"-r", "-q", "--help"} are both
// refused for the unknown option. An option after DIRECTORY is refused even behind a separator, as
// in {"d", "-", "-r"}. "/?" counts as an option only under kWindows; the table above takes it as a
// separator for kPosix.
TEST(Options, UnknownMisplacedOrWithoutDirectoryAreRefusedWithALineSayingWhy) {
  const RefusedCase cases[] = {
      {{"--dry"}, "unknown option: --dry"},
      {{"-R", "d"}, "unknown option: -R"},
      {{"-rx", "d"}, "unknown option: -rx"},
      {{"--once=yes", "d"}, "unknown option: --once=yes"},
      {{"-r", "--HELP"}, "unknown option: --HELP"},
      {{"-r", "-q", "--help"}, "unknown option: -q"},
      {{"--help", "-x"}, "unknown option: -x"},
      // After DIRECTORY an option would be taken as the separator, and the run made unasked.
      {{"d", "--dry-run"}, "--dry-run after DIRECTORY: options go before it"},
      {{"d", "-", "-r"}, "-r after DIRECTORY: options go before it"},
      {{"-r", "d", "--once"}, "--once after DIRECTORY: options go before it"},
      {{"d", "--help"}, "--help after DIRECTORY: options go before it"},
      {{"d", "/?"}, "/? after DIRECTORY: options go before it", &kWindows},
      {{"-r"}, "no DIRECTORY given"},
      {{"--"}, "no DIRECTORY given"},
      {{"--once", ""}, "no DIRECTORY given"},
      {{"--once", "--replace", "d"}, "--once, --replace and --remove: one of them at the most"},
      {{"-r", "--remove", "--replace", "d"},
       "--once, --replace and --remove: one of them at the most"},
      {{"--exclude", "old", "d"}, "--exclude and --exclude-from need --recursive"},
      {{"--exclude-from=x", "d"}, "--exclude and --exclude-from need --recursive"},
      {{"--template"}, "--template needs a value"},
      {{"--template="}, "--template=: an empty value"},
      {{"-r", "--exclude", "", "d"}, "--exclude: an empty value"},
      {{"--check", "d"}, "--check takes no DIRECTORY"},
      {{"d", "--template=x"}, "--template=x after DIRECTORY: options go before it"},
      {{"d", "-", "--newline"}, "--newline after DIRECTORY: options go before it"},
  };
  for (const RefusedCase& c : cases) {
    const Command command = ReadCommand(c.args, *c.host, "/usr/bin/veskar");
    EXPECT_EQ(command.kind, CommandKind::kRefused) << Shown(c.args);
    EXPECT_EQ(command.refusal, "veskar: " + c.why + " (see veskar --help)\n") << Shown(c.args);
  }
}

// The options that take a value take it as the next argument or after "=", the repeatable ones
// in the order given; a value may begin with '-'.
TEST(Options, ValuesOfTheTemplateAndTheExclusions) {
  // "-odd.ctl" follows --template directly, so it is taken as the value and not refused as an
  // unknown option. "--exclude" appears in both spellings to show that they fill one list. After
  // the options, "d" is DIRECTORY and "-" the separator.
  const Command command =
      ReadCommand({"-r", "--template", "-odd.ctl", "--exclude=old", "--exclude", "*.tmp",
                   "--exclude-from", "list", "--newline", "-v", "--replace", "d", "-"},
                  kPosix, "/usr/bin/veskar");
  ASSERT_EQ(command.kind, CommandKind::kRun);
  EXPECT_EQ(command.modes.templateFile, "-odd.ctl");
  EXPECT_EQ(command.modes.excludes, (std::vector<std::string>{"old", "*.tmp"}));
  EXPECT_EQ(command.modes.excludeFiles, std::vector<std::string>{"list"});
  EXPECT_TRUE(command.modes.newline);
  EXPECT_TRUE(command.modes.verbose);
  EXPECT_TRUE(command.modes.replace);
  // At most one of --once, --replace and --remove may be given, so --replace must leave the other
  // two unset.
  EXPECT_FALSE(command.modes.once || command.modes.remove);
  EXPECT_EQ(command.settings.targetDir, "d/");
  EXPECT_EQ(command.settings.dateSeparator, "-");

  const Command later = ReadCommand({"--template=a", "--template=b", "d"}, kPosix, "/v");
  EXPECT_EQ(later.modes.templateFile, "b");  // the last one given holds
}

// A missing DIRECTORY is no error with --check; giving one is, as {"--check", "d"} shows in the
// table of refusals. The second command puts --check last, so the template read before it has to
// be kept.
TEST(Options, CheckTakesTheTemplateAndNoDirectory) {
  EXPECT_EQ(ReadCommand({"--check"}, kPosix, "/v").kind, CommandKind::kCheck);
  const Command command = ReadCommand({"--template", "x.ctl", "--check"}, kPosix, "/v");
  EXPECT_EQ(command.kind, CommandKind::kCheck);
  EXPECT_EQ(command.modes.templateFile, "x.ctl");
}

}  // namespace
}  // namespace veskar
