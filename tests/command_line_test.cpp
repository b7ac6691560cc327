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

TEST(CommandLine, SeparatorIsTheFirstCharacterOrNothing) {
  EXPECT_EQ(DateSeparatorFrom(""), "");
  EXPECT_EQ(DateSeparatorFrom("-"), "-");
  EXPECT_EQ(DateSeparatorFrom("--"), "-");
  EXPECT_EQ(DateSeparatorFrom("/x"), "/");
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
