#include "run/command_line.h"

#include <gtest/gtest.h>

#include "platform/host.h"

namespace veskar {
namespace {

// The host's own separator: '/' on POSIX, '\' on Windows.
const std::string kSep(1, PathSeparator());

TEST(CommandLine, TargetDirGetsOneTrailingSeparator) {
  EXPECT_EQ(TargetDirFrom("/srv/files"), "/srv/files" + kSep);
  EXPECT_EQ(TargetDirFrom("/srv/files/"), "/srv/files/");
  EXPECT_EQ(TargetDirFrom("FILES"), "FILES" + kSep);
  EXPECT_EQ(TargetDirFrom("/"), "/");
  const std::string longDir(400, 'd');
  EXPECT_EQ(TargetDirFrom(longDir), longDir + kSep);  // held whole, never cut
}

TEST(CommandLine, BackslashSeparatesOnWindowsOnly) {
  if (PathSeparator() == '\\') {
    EXPECT_EQ(TargetDirFrom("C:"), "C:\\");  // a drive alone is its root
    EXPECT_EQ(TargetDirFrom("C:\\FILES\\"), "C:\\FILES\\");
    EXPECT_EQ(TargetDirFrom("C:/FILES/"), "C:/FILES/");
    EXPECT_EQ(ProgramDirFrom("C:\\UTIL\\VESKAR.EXE"), "C:\\UTIL\\");
    EXPECT_EQ(ProgramDirFrom("\\\\?\\C:\\UTIL\\v.exe"), "\\\\?\\C:\\UTIL\\");
  } else {
    EXPECT_EQ(TargetDirFrom("C:\\FILES\\"), "C:\\FILES\\/");  // a name like any other
    EXPECT_EQ(ProgramDirFrom("C:\\UTIL\\VESKAR"), "");
  }
}

TEST(CommandLine, SeparatorIsTheFirstWholeCharacterOrNothing) {
  struct SeparatorCase {
    const char* what;
    std::string argument;
    std::string separator;
  };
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
  EXPECT_EQ(ProgramDirFrom("/usr/lib/veskar/veskar"), "/usr/lib/veskar/");
  EXPECT_EQ(ProgramDirFrom("/opt/v"), "/opt/");
  EXPECT_EQ(ProgramDirFrom("/a/very-long-program-name"), "/a/");
  EXPECT_EQ(ProgramDirFrom("veskar"), "");
  EXPECT_EQ(ProgramDirFrom(""), "");
  const std::string deep = "/" + std::string(300, 'p') + "/";
  EXPECT_EQ(ProgramDirFrom(deep + "veskar"), deep);
}

TEST(CommandLine, ReadsTheFirstTwoArgumentsOnly) {
  EXPECT_FALSE(ReadCommandLine({}, "/bin/veskar"));
  EXPECT_FALSE(ReadCommandLine({""}, "/bin/veskar"));
  EXPECT_FALSE(ReadCommandLine({"", "-"}, "/bin/veskar"));

  const auto settings = ReadCommandLine({"files", "/-", "ignored", "too"}, "/bin/veskar");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->targetDir, "files" + kSep);
  EXPECT_EQ(settings->dateSeparator, "/");
  EXPECT_EQ(settings->programDir, "/bin/");

  const auto noSeparator = ReadCommandLine({"files"}, "");
  ASSERT_TRUE(noSeparator);
  EXPECT_EQ(noSeparator->dateSeparator, "");
  EXPECT_EQ(noSeparator->programDir, "");
}

}  // namespace
}  // namespace veskar
