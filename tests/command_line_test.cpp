#include "run/command_line.h"

#include <gtest/gtest.h>

namespace veskar {
namespace {

TEST(CommandLine, TargetDirGetsOneTrailingSeparator) {
  EXPECT_EQ(TargetDirFrom("/srv/files"), "/srv/files/");
  EXPECT_EQ(TargetDirFrom("/srv/files/"), "/srv/files/");
  EXPECT_EQ(TargetDirFrom("FILES"), "FILES/");
  EXPECT_EQ(TargetDirFrom("/"), "/");
  const std::string longDir(400, 'd');
  EXPECT_EQ(TargetDirFrom(longDir), longDir + "/");  // held whole, never cut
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
  EXPECT_EQ(settings->targetDir, "files/");
  EXPECT_EQ(settings->dateSeparator, "/");
  EXPECT_EQ(settings->programDir, "/bin/");

  const auto noSeparator = ReadCommandLine({"files"}, "");
  ASSERT_TRUE(noSeparator);
  EXPECT_EQ(noSeparator->dateSeparator, "");
  EXPECT_EQ(noSeparator->programDir, "");
}

}  // namespace
}  // namespace veskar
