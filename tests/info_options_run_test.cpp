// --help and --version on the built program, and the command lines that stay runs.
#include <gtest/gtest.h>

#include "platform/host.h"
#include "run/version.h"
#include "support/area.h"
#include "support/program.h"

namespace veskar::test {
namespace {

TEST(InfoOptionsRun, EveryHelpSpellingPrintsTheUsageAndSucceeds) {
  Installation veskar;
  const std::vector<std::string_view> spellings = HelpOptions();
  ASSERT_GE(spellings.size(), 2u);
  for (std::string_view spelling : spellings) {
    const RunResult run = veskar.Run({std::string(spelling)});
    EXPECT_EQ(run.exitCode, 0) << spelling;
    EXPECT_EQ(run.out.rfind("Usage: veskar DIRECTORY [SEPARATOR]\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Template: " + veskar.ProgramDir() + "VESKAR.CTL\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "") << spelling;
  }
}

TEST(InfoOptionsRun, VersionPrintsTheProjectVersion) {
  Installation veskar;
  const RunResult run = veskar.Run({"--version"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "veskar " + std::string(kVersion) + "\n");
  EXPECT_EQ(run.err, "");
}

TEST(InfoOptionsRun, HelpNeedsNoTemplateAndOpensNoArea) {
  Installation veskar;  // no VESKAR.CTL beside it
  TempDir cwd;
  RunOptions options;
  options.cwd = cwd.path();
  const RunResult run = veskar.Run({"--help"}, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(DirectoryOrder(cwd.path()).empty());
}

// With anything after it, "--help" is the directory to work on, like any other name.
TEST(InfoOptionsRun, OptionFollowedByMoreIsADirectoryName) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir cwd;
  for (const char* name : {"--help", "-h", "--version"}) {
    MakeDir(cwd / name);
    WriteFile(cwd / name + "/FILE_ID.DIZ", "desc\r\n");
    SetModified(cwd / name + "/FILE_ID.DIZ", HostTime{UtcSeconds(1999, 8, 15, 14, 30, 0), 0});
  }
  RunOptions options;
  options.cwd = cwd.path();
  for (const char* name : {"--help", "-h", "--version"}) {
    const RunResult run = veskar.Run({name, "-", "extra"}, options);
    EXPECT_EQ(run.exitCode, 0) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_EQ(run.err, "") << name;
    EXPECT_EQ(ReadFile(cwd / name + "/FILE_ID.DIZ"), "desc\r\nAdded 99-08-15\r\n") << name;
  }
}

TEST(InfoOptionsRun, OtherCommandLinesKeepTheirEndings) {
  Installation veskar;
  veskar.SetTemplate("&D");
  TempDir cwd;
  RunOptions options;
  options.cwd = cwd.path();
  // No argument, an empty one, and spellings this host does not take: silent stop with 1.
  std::vector<std::vector<std::string>> stopped{{}, {""}, {"--HELP"}, {"-v"}, {"--help", "-"}};
  bool hostTakesSlashQuery = false;
  for (std::string_view s : HelpOptions()) hostTakesSlashQuery |= s == "/?";
  if (!hostTakesSlashQuery) stopped.push_back({"/?"});
  for (const auto& args : stopped) {
    const RunResult run = veskar.Run(args, options);
    EXPECT_EQ(run.exitCode, 1) << (args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace veskar::test
