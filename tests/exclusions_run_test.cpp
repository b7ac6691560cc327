// A collection run with --exclude and --exclude-from on a scripted host: a directory left out is
// never opened nor listed, nor anything below it, nor counted; the patterns match by the host's
// rules; a pattern file that cannot be read, or a pattern that names no directory, ends the run
// before anything is opened.
#include <gtest/gtest.h>

#include "run/run_sequence.h"
#include "support/case_name.h"
#include "support/description.h"
#include "support/scripted_host.h"

namespace veskar::test {
namespace {

using test::PrintTo;

const std::string kTemplate = "/prog/VESKAR.CTL";
const std::string kText = "Added 99-08-15\r\n";

class ExclusionsRun : public ::testing::Test {
 protected:
  void SetUp() override { host.files[kTemplate].bytes = "Added &D\r\n"; }

  ScriptedFile& Area(const std::string& dir) {
    ScriptedFile& desc = host.files[dir + "FILE_ID.DIZ"];
    desc.bytes = "desc\r\n";
    desc.modified = kDescTime;
    return desc;
  }
  ScriptedFile& Desc(const std::string& dir) { return host.files.at(dir + "FILE_ID.DIZ"); }
  bool Appended(const std::string& dir) { return Desc(dir).bytes == "desc\r\n" + kText; }
  int Opens(const std::string& dir) { return host.dirs[dir].opens; }

  int Run(std::vector<std::string> args) {
    args.push_back("/c/");
    args.push_back("-");
    return RunVeskar(host, args);
  }

  ScriptedHost host;
};

TEST_F(ExclusionsRun, ALeftOutDirectoryIsNeverOpenedNorListedNorAnythingBelowIt) {
  for (const char* dir :
       {"/c/", "/c/a/", "/c/incoming/", "/c/incoming/deep/", "/c/a/incoming/", "/c/games/old/",
        "/c/pc/games/old/", "/c/old/", "/c/pc/old/", "/c/games/new/", "/c/incoming2/"}) {
    Area(dir);
  }
  host.columns = 200;
  EXPECT_EQ(Run({"-r", "--exclude", "incoming", "--exclude=games/old", "--exclude", "/old"}), 0);
  for (const char* dir : {"/c/incoming/", "/c/incoming/deep/", "/c/a/incoming/", "/c/games/old/",
                          "/c/pc/games/old/", "/c/old/"}) {
    EXPECT_EQ(Opens(dir), 0) << dir;
    EXPECT_EQ(Desc(dir).bytes, "desc\r\n") << dir;
    EXPECT_EQ(Desc(dir).opened.size(), 0u) << dir;
  }
  for (const char* dir : {"/c/", "/c/a/", "/c/pc/old/", "/c/games/new/", "/c/incoming2/"}) {
    EXPECT_TRUE(Appended(dir)) << dir;
  }
  // The top, a, games, games/new, incoming2, pc, pc/games, pc/old: the ones left out are no
  // directories of the run.
  const std::string summary =
      "veskar: 8 directories: 5 appended, 0 already there, 0 failed, 3 without a description\n";
  ASSERT_GE(host.error.size(), summary.size());
  EXPECT_EQ(host.error.substr(host.error.size() - summary.size()), summary);
  EXPECT_EQ(host.error.find("incoming/"), std::string::npos);
}

// Every listing yields each subdirectory once, so the count of listings shows that no directory
// was listed more or less often than without the patterns, but for those left out.
TEST_F(ExclusionsRun, TheOtherDirectoriesAreListedOnceAsWithoutPatterns) {
  for (const char* dir : {"/c/a/", "/c/a/b/", "/c/skip/", "/c/skip/b/", "/c/z/"}) Area(dir);
  const auto lists = [&] { return std::count(host.steps.begin(), host.steps.end(), "list"); };
  EXPECT_EQ(Run({"-r"}), 0);
  const auto all = lists();
  host.steps.clear();
  EXPECT_EQ(Run({"-r", "--exclude", "skip"}), 0);
  EXPECT_EQ(lists(), all - 2);
  EXPECT_EQ(Opens("/c/skip/"), 1);  // the first run's alone
  EXPECT_EQ(Opens("/c/skip/b/"), 1);
}

TEST_F(ExclusionsRun, APatternFileIsReadAtTheStartWithItsCommentsAndLineEnds) {
  for (const char* dir : {"/c/a/", "/c/incoming/", "/c/#tmp/", "/c/old/", "/c/x/tmp/"}) Area(dir);
  host.files["/etc/veskar.exclude"].bytes =
      "# the areas the mail need not hear of\r\nincoming\r\n\n  \t\n[#]tmp\nx/tmp";
  EXPECT_EQ(Run({"-r", "--exclude-from", "/etc/veskar.exclude", "--exclude", "old"}), 0);
  EXPECT_EQ(host.error, "");
  EXPECT_TRUE(Appended("/c/a/"));
  for (const char* dir : {"/c/incoming/", "/c/#tmp/", "/c/old/", "/c/x/tmp/"}) {
    EXPECT_EQ(Opens(dir), 0) << dir;
  }
  EXPECT_EQ(host.files["/etc/veskar.exclude"].readCalls, 2);  // its bytes, then its end
}

TEST_F(ExclusionsRun, TheHostsRulesMatchTheNames) {
  for (const char* dir : {"/c/Games/Old/", "/c/games/old/", "/c/a/INCOMING/"}) Area(dir);
  EXPECT_EQ(Run({"-r", "--exclude", "games/old", "--exclude", "incoming"}), 0);
  EXPECT_TRUE(Appended("/c/Games/Old/"));  // POSIX: the letters as they are
  EXPECT_TRUE(Appended("/c/a/INCOMING/"));
  EXPECT_EQ(Opens("/c/games/old/"), 0);

  for (const char* dir : {"/c/Games/Old/", "/c/games/old/", "/c/a/INCOMING/"}) Area(dir);
  host.dirs.clear();
  host.hostConventions = WindowsConventions();
  Area("/c/b/");  // one area left in: a collection with no description at all ends with 1
  EXPECT_EQ(Run({"-r", "--exclude", "GAMES\\old", "--exclude", "Incoming"}), 0);
  EXPECT_TRUE(Appended("/c/b/"));
  for (const char* dir : {"/c/Games/Old/", "/c/games/old/", "/c/a/INCOMING/"}) {
    EXPECT_EQ(Opens(dir), 0) << dir;
    EXPECT_EQ(Desc(dir).bytes, "desc\r\n") << dir;
  }
}

// What ends the run at its start: nothing is opened, listed or written, the template is not read.
struct PatternFaultCase {
  const char* name;
  std::vector<std::string> options;
  std::string line;  // standard error
};

class PatternFaults : public ExclusionsRun, public ::testing::WithParamInterface<PatternFaultCase> {
 protected:
  void SetUp() override {
    ExclusionsRun::SetUp();
    Area("/c/");
    Area("/c/a/");
    host.files["/etc/ok"].bytes = "incoming\n";
    host.files["/etc/faulty"].bytes = "# two patterns\nincoming\n//\n";
    host.files["/etc/unreadable"].bytes = "incoming\n";
    host.files["/etc/unreadable"].readError = kReadFault;
    host.files["/etc/pipe"].openError = kFifoFile;
  }
};

TEST_P(PatternFaults, EndTheRunBeforeAnythingIsDone) {
  std::vector<std::string> args{"-r"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  EXPECT_EQ(Run(args), 1);
  EXPECT_EQ(host.error, GetParam().line);
  EXPECT_EQ(host.output, "");
  EXPECT_EQ(host.steps, std::vector<std::string>{});
  EXPECT_EQ(host.files[kTemplate].readCalls, 0);
  EXPECT_EQ(Desc("/c/").bytes, "desc\r\n");
  EXPECT_EQ(Desc("/c/a/").bytes, "desc\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternFaults,
    ::testing::Values(
        PatternFaultCase{"MissingFile",
                         {"--exclude-from", "/etc/ok", "--exclude-from", "/etc/missing"},
                         "veskar: --exclude-from /etc/missing: cannot be read: file not found\n"},
        PatternFaultCase{"ReadFault",
                         {"--exclude-from", "/etc/unreadable"},
                         "veskar: --exclude-from /etc/unreadable: cannot be read: read fault\n"},
        PatternFaultCase{"ItsCauseInWords",
                         {"--exclude-from", "/etc/pipe"},
                         "veskar: --exclude-from /etc/pipe: cannot be read: a FIFO, not a regular "
                         "file\n"},
        PatternFaultCase{"PatternInAFile",
                         {"--exclude-from=/etc/faulty"},
                         "veskar: --exclude-from /etc/faulty, line 3: a pattern that names no "
                         "directory: //\n"},
        PatternFaultCase{"PatternGiven",
                         {"--exclude", "old", "--exclude", "/"},
                         "veskar: --exclude /: a pattern that names no directory\n"},
        PatternFaultCase{"ControlBytesShownEscaped",
                         {"--exclude-from", "/etc/\x1b[2Kmissing"},
                         "veskar: --exclude-from /etc/\\e[2Kmissing: cannot be read: file not "
                         "found\n"}),
    CaseName());

}  // namespace
}  // namespace veskar::test
