/*
 * Checks how the words of a command line become a target directory, a program directory and a date
 * separator. The first tests call TargetDirFrom, ProgramDirFrom and DateSeparatorFrom one at a
 * time; the last goes through ReadCommand and looks for the same rules in its settings. The host's
 * conventions are passed in as a value, so Windows and POSIX rules are both checked on whichever
 * host runs the tests.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include "support/conventions.h"

namespace veskar {
namespace {

using test::PosixConventions;
using test::WindowsConventions;

TEST(CommandLine, TargetDirGetsOneTrailingSeparator) {
  for (const Conventions& host : {PosixConventions(), WindowsConventions()}) {
    const std::string sep(1, host.pathSeparator);
    EXPECT_EQ(TargetDirFrom("/srv/files", host), "/srv/files" + sep);
    // A final slash counts as a separator under Windows conventions too, so no backslash is added
    // after it.
    EXPECT_EQ(TargetDirFrom("/srv/files/", host), "/srv/files/");
    EXPECT_EQ(TargetDirFrom("FILES", host), "FILES" + sep);
    EXPECT_EQ(TargetDirFrom("/", host), "/");
    const std::string longDir(400, 'd');
    EXPECT_EQ(TargetDirFrom(longDir, host), longDir + sep);  // held whole, never cut
  }
}

TEST(CommandLine, BackslashSeparatesOnWindowsOnly) {
  const Conventions windows = WindowsConventions();
  EXPECT_EQ(TargetDirFrom("C:", windows), "C:\\");  // a drive alone is its root
  EXPECT_EQ(TargetDirFrom("C:\\FILES\\", windows), "C:\\FILES\\");
  EXPECT_EQ(TargetDirFrom("C:/FILES/", windows), "C:/FILES/");
  EXPECT_EQ(ProgramDirFrom("C:\\UTIL\\VESKAR.EXE", windows), "C:\\UTIL\\");
  EXPECT_EQ(ProgramDirFrom("\\\\?\\C:\\UTIL\\v.exe", windows), "\\\\?\\C:\\UTIL\\");
  // POSIX takes a backslash as an ordinary character: the target still gets its slash, and a
  // program path without a slash has no directory part.
  const Conventions posix = PosixConventions();
  EXPECT_EQ(TargetDirFrom("C:\\FILES\\", posix), "C:\\FILES\\/");  // a name like any other
  EXPECT_EQ(ProgramDirFrom("C:\\UTIL\\VESKAR", posix), "");
}

TEST(CommandLine, SeparatorIsTheFirstWholeCharacterOrNothing) {
  struct SeparatorCase {
    const char* what;
    std::string argument;
    std::string separator;
  };
  // Valid UTF-8 gives the whole first character, so E2 82 AC followed by "-" gives three bytes.
  // Malformed input gives just its first byte, even when the next byte would have fitted: E2 80
  // followed by another E2 gives E2, not E2 80.
  const SeparatorCase cases[] = {
      {"nothing", "", ""},
      {"ASCII", "-", "-"},
      {"ASCII, more after it", "--", "-"},
      {"ASCII before a two-byte character", "/\xc3\xa9", "/"},
      {"e acute (2 bytes)", "\xc3\xa9", "\xc3\xa9"},
      {"e acute, more after it", "\xc3\xa9t\xc3\xa9", "\xc3\xa9"},
      {"en dash (3 bytes)", "\xe2\x80\x93", "\xe2\x80\x93"},
      {"euro sign (3 bytes), more after it", "\xe2\x82\xac-", "\xe2\x82\xac"},
      {"G clef (4 bytes)", "\xf0\x9d\x84\x9e\xf0\x9d\x84\x9e", "\xf0\x9d\x84\x9e"},
      {"U+10FFFF, the last character", "\xf4\x8f\xbf\xbfx", "\xf4\x8f\xbf\xbf"},
      {"U+FFFD", "\xef\xbf\xbd", "\xef\xbf\xbd"},
      // A byte that begins no valid character is the separator by itself.
      {"continuation byte first", "\x80\x80", "\x80"},
      {"invalid lead byte 0xFF", "\xff\xc3\xa9", "\xff"},
      {"Latin-1 e acute", "\xe9-", "\xe9"},
      {"two-byte sequence cut short", "\xc3", "\xc3"},
      {"two-byte lead before ASCII", "\xc3-", "\xc3"},
      {"three-byte sequence cut short", "\xe2\x80", "\xe2"},
      {"four-byte sequence cut short", "\xf0\x9d\x84", "\xf0"},
      {"overlong slash", "\xc0\xaf", "\xc0"},
      {"overlong three-byte form", "\xe0\x80\xaf", "\xe0"},
      {"UTF-16 surrogate", "\xed\xa0\x80", "\xed"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\xf4"},
      {"lead byte 0xF5", "\xf5\x80\x80\x80", "\xf5"},
      {"a lead byte where the second continuation belongs", "\xe2\x80\xe2\x80\x93", "\xe2"},
  };
  for (const SeparatorCase& c : cases) {
    EXPECT_EQ(DateSeparatorFrom(c.argument), c.separator) << c.what;
  }
}

TEST(CommandLine, ProgramDirIsThePathThroughItsLastSeparator) {
  const Conventions posix = PosixConventions();
  EXPECT_EQ(ProgramDirFrom("/usr/lib/veskar/veskar", posix), "/usr/lib/veskar/");
  EXPECT_EQ(ProgramDirFrom("/opt/v", posix), "/opt/");
  EXPECT_EQ(ProgramDirFrom("/a/very-long-program-name", posix), "/a/");
  EXPECT_EQ(ProgramDirFrom("veskar", posix), "");
  EXPECT_EQ(ProgramDirFrom("", posix), "");
  // The directory is 302 characters long, the 300 letters and two slashes, and must come back
  // whole.
  const std::string deep = "/" + std::string(300, 'p') + "/";
  EXPECT_EQ(ProgramDirFrom(deep + "veskar", posix), deep);
}

TEST(CommandLine, ReadsTheFirstTwoArgumentsOnly) {
  const Conventions posix = PosixConventions();
  // The first two elements spell out their type because the loop deduces its list type from them;
  // the bare braces of the third give nothing to deduce from.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{""}, {"", "-"}}) {
    const Command command = ReadCommand(args, posix, "/bin/veskar");
    // An empty first argument counts as no directory, and a separator after it does not move up to
    // take its place.
    EXPECT_EQ(command.kind, CommandKind::kNoDirectory) << args.size();
    EXPECT_EQ(command.refusal, "");
  }

  // Only "/" is taken from "/-", and the third and fourth words change nothing.
  const Command command = ReadCommand({"files", "/-", "ignored", "too"}, posix, "/bin/veskar");
  ASSERT_EQ(command.kind, CommandKind::kRun);
  EXPECT_EQ(command.settings.targetDir, "files/");
  EXPECT_EQ(command.settings.dateSeparator, "/");
  EXPECT_EQ(command.settings.programDir, "/bin/");

  // A missing separator and an empty program path both become empty settings, and the command is
  // still one to run.
  const Command noSeparator = ReadCommand({"files"}, WindowsConventions(), "");
  ASSERT_EQ(noSeparator.kind, CommandKind::kRun);
  EXPECT_EQ(noSeparator.settings.targetDir, "files\\");
  EXPECT_EQ(noSeparator.settings.dateSeparator, "");
  EXPECT_EQ(noSeparator.settings.programDir, "");
}

}  // namespace
}  // namespace veskar
