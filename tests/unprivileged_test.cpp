// The program run by an ordinary user, where permissions bite: a program directory that may be
// searched but not listed, and a description file the user may write but does not own. Run as
// root, the tests have the program run as an unprivileged user (uid and gid 65534) instead, in a
// directory that user can reach.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/case_name.h"
#include "support/other_user.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

using test::PrintTo;

bool RunAsRoot() {
  return geteuid() == 0;
}

// The options that have the program run without privileges: as root, as the unprivileged user.
RunOptions Unprivileged() {
  RunOptions options;
  if (RunAsRoot()) options.user = kUnprivileged;
  return options;
}

// Gives `path` to the user the program runs as.
void GiveToRunner(const std::string& path) {
  if (RunAsRoot() && lchown(path.c_str(), kUnprivileged, kUnprivileged) != 0) {
    throw std::runtime_error("lchown " + path);
  }
}

// As Unprivileged, with a state directory of the runner's own in `scratch`, where its lock file
// between runs goes: the unprivileged user's account has no home.
RunOptions UnprivilegedIn(const ReachableDir& scratch) {
  return RunAs(RunAsRoot() ? kUnprivileged : geteuid(), scratch);
}

// Why the program cannot run as the unprivileged user here, or empty when it can.
std::string CannotRunUnprivileged(const Installation& veskar) {
  if (kWindowsProgram) return "POSIX permissions (wine runs in the prefix of its own user)";
  if (chmod(veskar.ProgramDir().c_str(), 0711) != 0) return "cannot change the program's directory";
  const RunResult run = veskar.Run({"--version"}, Unprivileged());
  if (run.exitCode == 125) return "cannot change to uid 65534";
  if (run.exitCode != 0) {
    return "uid 65534 cannot start the program (exit code " + std::to_string(run.exitCode) + ")";
  }
  return {};
}

// The program's directory may be searched but not listed (mode 0711 for the root-owned
// directory of a run as another user; 0111 for the user's own). VESKAR.CTL is then opened by
// its exact name; what the listing would not give is not found.
struct SearchOnlyCase {
  const char* name;
  std::function<void(const Installation& veskar, const std::string& elsewhere)> prepare;
  int exitCode;
  bool cannotFind;
};

class SearchOnlyProgramDirectory : public ::testing::TestWithParam<SearchOnlyCase> {};

TEST_P(SearchOnlyProgramDirectory, OpensTheTemplateByItsExactName) {
  const SearchOnlyCase& c = GetParam();
  const ReachableDir scratch;
  Installation veskar("veskar", scratch.path());
  VESKAR_SKIP_IF(CannotRunUnprivileged(veskar));
  TempDir area(scratch.path()), elsewhere(scratch.path());
  GiveToRunner(area.path());
  MakeArea(area.path(), {Description()});
  GiveToRunner(area / "FILE_ID.DIZ");
  c.prepare(veskar, elsewhere.path());
  const std::string programDir = veskar.ProgramDir();
  ASSERT_EQ(chmod(programDir.c_str(), RunAsRoot() ? 0711 : 0111), 0);

  const RunResult run = veskar.Run({area.path(), "-"}, UnprivilegedIn(scratch));
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, c.cannotFind ? veskar.CannotFindReport() : "");
  const std::string appended = c.exitCode == 0 ? "Added 99-08-15\r\n" : "";
  EXPECT_EQ(StateOf(area / "FILE_ID.DIZ"), (FileState{"desc\r\n" + appended, kDescTime}));
}

INSTANTIATE_TEST_SUITE_P(
    Templates, SearchOnlyProgramDirectory,
    ::testing::Values(SearchOnlyCase{"TemplateThere",
                                     [](const Installation& v, const std::string&) {
                                       v.SetTemplate("Added &D\r\n");
                                     },
                                     0, false},
                      SearchOnlyCase{"LinkToATemplateElsewhere",
                                     [](const Installation& v, const std::string& elsewhere) {
                                       WriteFile(elsewhere + "/VESKAR.CTL", "Added &D\r\n");
                                       chmod(elsewhere.c_str(), 0755);
                                       symlink((elsewhere + "/VESKAR.CTL").c_str(),
                                               v.TemplatePath().c_str());
                                     },
                                     0, false},
                      SearchOnlyCase{"OnlyInOtherLetterCase",
                                     [](const Installation& v, const std::string&) {
                                       WriteFile(v.FilePath("veskar.ctl"), "Added &D\r\n");
                                     },
                                     1, true},
                      SearchOnlyCase{"NoTemplate", [](const Installation&, const std::string&) {},
                                     1, true},
                      SearchOnlyCase{"AFifoInItsPlace",
                                     [](const Installation& v, const std::string&) {
                                       mkfifo(v.TemplatePath().c_str(), 0644);
                                     },
                                     1, true}),
    CaseName());

TEST(Unprivileged, HelpNamesTheTemplateInADirectoryThatCannotBeListed) {
  const ReachableDir scratch;
  Installation veskar("veskar", scratch.path());
  VESKAR_SKIP_IF(CannotRunUnprivileged(veskar));
  veskar.SetTemplate("Added &D\r\n");
  ASSERT_EQ(chmod(veskar.ProgramDir().c_str(), RunAsRoot() ? 0711 : 0111), 0);
  const RunResult run = veskar.Run({"--help"}, Unprivileged());
  EXPECT_EQ(run.exitCode, 0);
  char* real = realpath(veskar.TemplatePath().c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string resolved = real;
  free(real);
  EXPECT_NE(run.out.find("\nTemplate: " + resolved + "\n"), std::string::npos) << run.out;
}

// Write access to the description file is not enough: only its owner (or root) may set its
// time, and a run that could not put the date back writes nothing. The user's own description,
// writable by all, still gets its text and its date back.
TEST(Unprivileged, WithWriteAccessAloneNothingIsWrittenAndTheDateIsKept) {
  VESKAR_SKIP_IF(NeedsRoot("to give the description file another owner"));
  const ReachableDir scratch;
  Installation veskar("veskar", scratch.path());
  VESKAR_SKIP_IF(CannotRunUnprivileged(veskar));
  veskar.SetTemplate("Added &D\r\n");
  TempDir area(scratch.path());  // root's, listable by all
  ASSERT_EQ(chmod(area.path().c_str(), 0755), 0);
  const std::string desc = area / "FILE_ID.DIZ";
  MakeArea(area.path(), {Description()});
  ASSERT_EQ(chmod(desc.c_str(), 0666), 0);

  const RunResult run = veskar.Run({area.path(), "-"}, UnprivilegedIn(scratch));
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out, "Runtime error 005 at 0002:0010.\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(StateOf(desc), (FileState{std::string(kDescBytes), kDescTime}));

  GiveToRunner(desc);
  ASSERT_EQ(chmod(desc.c_str(), 0666), 0);
  const RunResult own = veskar.Run({area.path(), "-"}, UnprivilegedIn(scratch));
  EXPECT_EQ(own.exitCode, 0);
  EXPECT_EQ(own.out, "");
  EXPECT_EQ(StateOf(desc), (FileState{std::string(kDescBytes) + "Added 99-08-15\r\n", kDescTime}));
}

// Over a collection the same: the area whose description is not the user's is named and gets
// nothing, the others get their text and their dates back.
TEST(Unprivileged, ACollectionRunGivesNothingToADescriptionItCannotDate) {
  VESKAR_SKIP_IF(NeedsRoot("to give the description file another owner"));
  const ReachableDir scratch;
  Installation veskar("veskar", scratch.path());
  VESKAR_SKIP_IF(CannotRunUnprivileged(veskar));
  veskar.SetTemplate("Added &D\r\n");
  TempDir root(scratch.path());
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  for (const char* area : {"a", "b", "c"}) {
    const std::string desc = root / area + "/FILE_ID.DIZ";
    MakeDir(root / area);
    MakeArea(root / area, {Description()});
    ASSERT_EQ(chmod(desc.c_str(), 0666), 0);
    if (std::string(area) != "b") GiveToRunner(desc);
  }
  const RunResult run = veskar.Run({"--recursive", root.path(), "-"}, UnprivilegedIn(scratch));
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "veskar: " + root.path() +
                         "/b/FILE_ID.DIZ: Runtime error 005 at 0002:0010 (not the file's owner, so "
                         "its date cannot be put back)\n");
  EXPECT_EQ(StateOf(root / "b/FILE_ID.DIZ"), (FileState{std::string(kDescBytes), kDescTime}));
  for (const char* area : {"a", "c"}) {
    EXPECT_EQ(StateOf(root / area + "/FILE_ID.DIZ"),
              (FileState{std::string(kDescBytes) + "Added 99-08-15\r\n", kDescTime}))
        << area;
  }
}

// One area of a collection that a dry run must judge as the real run does.
struct JudgedArea {
  const char* name;
  bool runnersOwn;  // the description the runner's, else root's
  mode_t mode;
  bool textThere;  // the description already ends with the text
};

const JudgedArea kJudged[] = {
    {"own", true, 0644, false},
    {"own-read-only", true, 0444, false},
    {"own-done", true, 0644, true},
    {"theirs-writable", false, 0666, false},  // may be written, not dated
    {"theirs", false, 0644, false},           // may be neither written nor dated
    {"theirs-unreadable", false, 0600, false},
    {"theirs-writable-done", false, 0666, true},
    {"theirs-done", false, 0644, true},
};

struct DryRunCase {
  const char* name;
  std::vector<std::string> options;
  std::set<std::string> failed;  // the areas each run names
};

class DryRunAsAnotherUser : public ::testing::TestWithParam<DryRunCase> {};

// A dry run fails where the real run would, with the same lines and exit code: a description the
// user may not write, or may not date (not its owner), is found out without writing anything and
// without touching the file, not even its change time.
TEST_P(DryRunAsAnotherUser, FailsWhereTheRealRunWouldAndTouchesNothing) {
  VESKAR_SKIP_IF(NeedsRoot("to give the description files another owner"));
  const DryRunCase& c = GetParam();
  const ReachableDir scratch;
  Installation veskar("veskar", scratch.path());
  VESKAR_SKIP_IF(CannotRunUnprivileged(veskar));
  const std::string text = "Added 99-08-15\r\n";
  veskar.SetTemplate("Added &D\r\n");
  TempDir root(scratch.path());
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  for (const JudgedArea& area : kJudged) {
    const std::string desc = root / area.name + "/FILE_ID.DIZ";
    MakeDir(root / area.name);
    MakeArea(root / area.name, {Description(area.textThere ? "desc\r\n" + text : "desc\r\n")});
    if (area.runnersOwn) GiveToRunner(desc);
    ASSERT_EQ(chmod(desc.c_str(), area.mode), 0);
  }
  const auto changeTimes = [&] {
    std::vector<std::int64_t> times;
    for (const JudgedArea& area : kJudged) {
      struct stat st {};
      EXPECT_EQ(stat((root / area.name + "/FILE_ID.DIZ").c_str(), &st), 0);
      times.push_back(st.st_ctim.tv_sec * 1'000'000'000 + st.st_ctim.tv_nsec);
    }
    return times;
  };
  const std::vector<std::int64_t> before = changeTimes();

  std::vector<std::string> args = c.options;
  args.insert(args.begin(), "--dry-run");
  args.insert(args.end(), {"--recursive", root.path(), "-"});
  const RunResult dry = veskar.Run(args, UnprivilegedIn(scratch));
  EXPECT_EQ(changeTimes(), before) << "the dry run touched a description";
  args.erase(args.begin());
  const RunResult real = veskar.Run(args, UnprivilegedIn(scratch));

  EXPECT_EQ(dry.exitCode, real.exitCode);
  EXPECT_EQ(dry.err, real.err);
  EXPECT_EQ(real.exitCode, 5);
  std::set<std::string> failed;
  const std::string line = "veskar: " + root.path() + "/";
  // The words after the report name each one's cause; the area is what comes before it.
  const std::string report = "/FILE_ID.DIZ: Runtime error 005 at 0002:0010 (";
  for (std::size_t from = 0, end; (end = real.err.find('\n', from)) != std::string::npos;
       from = end + 1) {
    const std::string shown = real.err.substr(from, end - from);
    ASSERT_EQ(shown.rfind(line, 0), 0u) << shown;
    const std::size_t at = shown.rfind(report);
    ASSERT_NE(at, std::string::npos) << shown;
    ASSERT_GT(at, line.size()) << shown;
    ASSERT_EQ(shown.back(), ')') << shown;
    failed.insert(shown.substr(line.size(), at - line.size()));
  }
  EXPECT_EQ(failed, c.failed);
}

INSTANTIATE_TEST_SUITE_P(Modes, DryRunAsAnotherUser,
                         ::testing::Values(DryRunCase{"EveryText",
                                                      {},
                                                      {"own-read-only", "theirs-writable", "theirs",
                                                       "theirs-unreadable", "theirs-writable-done",
                                                       "theirs-done"}},
                                           // A description that ends with the text already needs no
                                           // date, but still an open for appending.
                                           DryRunCase{"Once",
                                                      {"--once"},
                                                      {"own-read-only", "theirs-writable", "theirs",
                                                       "theirs-unreadable", "theirs-done"}}),
                         CaseName());

}  // namespace
}  // namespace veskar::test
