// The built program over a whole collection (--recursive), and with --once and --dry-run, on
// real directories, on every host: the same bytes and dates as one run per area, nightly runs
// that add only where an area changed, two runs at once that take turns, a failing area that stops
// no other, a missing template reported once, options refused, a description whose date cannot be
// put back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/append_only.h"
#include "support/area.h"
#include "support/collection.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

const std::string kTemplate = "Added &D, info file &N\r\n&F files from &O to &W\r\n";

TEST(Collection, RecursiveGivesEveryAreaWhatItsOwnRunGivesIt) {
  Installation veskar;
  veskar.SetTemplate(kTemplate);
  TempDir one, each;
  MakeCollection(one.path());
  MakeCollection(each.path());
  ASSERT_EQ(FilesBelow(one.path()), FilesBelow(each.path()));

  const RunResult run = veskar.Run({"--recursive", HostPath(one.path()), "-"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  for (const std::string& dir : DirectoriesBelow(each.path())) {
    const RunResult own = veskar.Run({HostPath(dir), "-"});
    EXPECT_TRUE(own.exitCode == 0 || own.exitCode == 1) << dir << ": " << own.out;
  }
  EXPECT_EQ(FilesBelow(one.path()), FilesBelow(each.path()));

  // The texts themselves, on every host.
  EXPECT_EQ(ReadFile(one / "FILE_ID.DIZ"),
            "THE COLLECTION\r\nAdded 99-08-15, info file MISSING\r\n2 files from 98-01-03 to "
            "99-08-15\r\n");
  EXPECT_EQ(ReadFile(one / "util/disk tools/FILE_ID.DIZ"),
            "Area util/disk tools\r\nAdded 99-08-17, info file 98-03-04\r\n4 files from 98-01-17 "
            "to 99-08-17\r\n");
  EXPECT_EQ(ReadFile(one / "util/v1.2/file_id.diz"),
            "Area util/v1.2\r\nAdded 99-08-18, info file MISSING\r\n4 files from 98-01-24 to "
            "99-08-18\r\n");
  EXPECT_EQ(ModifiedOf(one / "util/v1.2/file_id.diz"),
            AtHostPrecision(HostTime{kDescTime.seconds + 3 * 86400, kDescTime.nanoseconds}));
}

// Nightly: the date is put back and the area is as it was, so a second night's text is the
// first night's, and --once adds nothing; a new file in one area gives that area one more text.
TEST(Collection, OnceNightsAddOnlyWhereAnAreaChanged) {
  Installation veskar;
  veskar.SetTemplate("&F files, newest &W\r\n");
  TempDir root;
  MakeSimpleAreas(root.path(), {"a", "b", "c"});
  const std::vector<std::string> args{"--recursive", "--once", HostPath(root.path()), "-"};
  ASSERT_EQ(veskar.Run(args).exitCode, 0);
  const std::map<std::string, FileState> first = FilesBelow(root.path());
  EXPECT_EQ(first.at("/a/FILE_ID.DIZ"),
            (FileState{"desc\r\n1 files, newest 99-08-15\r\n", AtHostPrecision(kDescTime)}));

  const RunResult second = veskar.Run(args);
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(FilesBelow(root.path()), first);

  PutFile(root / "b/NEW.ZIP", "new", HostTime{UtcSeconds(2001, 9, 1), 0});
  EXPECT_EQ(veskar.Run(args).exitCode, 0);
  std::map<std::string, FileState> third = FilesBelow(root.path());
  EXPECT_EQ(third.at("/b/FILE_ID.DIZ").bytes,
            "desc\r\n1 files, newest 99-08-15\r\n2 files, newest 101-09-01\r\n");
  third.erase("/b/FILE_ID.DIZ");
  third.erase("/b/NEW.ZIP");
  std::map<std::string, FileState> unchanged = first;
  unchanged.erase("/b/FILE_ID.DIZ");
  EXPECT_EQ(third, unchanged);
}

// Two runs as one user that overlap (a timer's catch-up run and a run by hand) take turns on each
// area, on every host: over three rounds, a file added to every area between them, each area gets
// exactly one text a round, and neither run fails.
TEST(Collection, TwoRunsAtOnceGiveEachAreaOneTextARound) {
  constexpr int kAreas = 60;
  constexpr int kRounds = 3;
  Installation veskar;
  veskar.SetTemplate("Files: &F\r\n");
  TempDir root;
  std::vector<std::string> areas;
  for (int i = 0; i < kAreas; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%02d", i);
    areas.push_back(root / name);
    MakeDir(areas.back());
    MakeArea(areas.back(), {Description()});
  }
  const std::vector<std::string> args{"--recursive", "--once", HostPath(root.path()), "-"};
  std::string texts;
  for (int round = 0; round < kRounds; ++round) {
    for (const std::string& area : areas) {
      WriteFile(area + "/ROUND" + std::to_string(round) + ".ZIP", "");
    }
    texts += "Files: " + std::to_string(round + 2) + "\r\n";  // the description and the files
    for (const RunResult& run : veskar.RunAtOnce(2, args)) {
      EXPECT_EQ(run.exitCode, 0) << "round " << round;
      EXPECT_TRUE(run.err.empty()) << "round " << round << ":\n"
                                   << run.err.substr(0, run.err.find('\n', 400));
    }
    int wrong = 0;
    for (const std::string& area : areas) {
      const FileState after = StateOf(area + "/FILE_ID.DIZ");
      if (after == FileState{std::string(kDescBytes) + texts, AtHostPrecision(kDescTime)}) continue;
      if (++wrong <= 3) ADD_FAILURE() << "round " << round << ", " << area << ":\n" << after.bytes;
    }
    ASSERT_EQ(wrong, 0) << "areas without exactly one text of each round, round " << round;
  }
}

TEST(Collection, DryRunChangesNothingAndShowsEveryText) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  // A line end in a name shows that the record is read by its lengths; Windows names hold none.
  const std::string odd = kWindowsProgram ? "a/with  blanks" : "a/new\nline";
  for (const std::string& area : {std::string("a"), odd, std::string("b")}) {
    MakeDir(root / area);
    PutFile(root / area + "/FILE_ID.DIZ", "desc\r\n", kDescTime);
  }
  PutFile(root / "b/FILE_ID.DIZ", "desc\r\nAdded 99-08-15\r\n", kDescTime);
  const std::map<std::string, FileState> before = FilesBelow(root.path());
  const std::string lineEnd = kWindowsProgram ? "\r\n" : "\n";
  const auto record = [&](const std::string& area) {
    const std::string path = HostDir(root / area) + "FILE_ID.DIZ";
    return std::to_string(path.size()) + " 16 " + path + lineEnd + "Added 99-08-15\r\n" + lineEnd;
  };

  const RunResult run = veskar.Run({"--dry-run", "-r", HostPath(root.path()), "-"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, record("a") + record(odd) + record("b"));
  const RunResult once = veskar.Run({"--dry-run", "--once", "-r", HostPath(root.path()), "-"});
  EXPECT_EQ(once.out, record("a") + record(odd));
  EXPECT_EQ(FilesBelow(root.path()), before);
}

TEST(Collection, AFailingAreaIsNamedAndStopsNoOther) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  MakeSimpleAreas(root.path(), {"a", "b", "c"});
  ASSERT_EQ(chmod((root / "b/FILE_ID.DIZ").c_str(), 0444), 0);
  const RunResult run = veskar.Run({"-r", HostPath(root.path()), "-"});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "veskar: " + HostDir(root / "b") +
                         "FILE_ID.DIZ: Runtime error 005 at 0002:0010 (read-only)\n");
  EXPECT_EQ(StateOf(root / "b/FILE_ID.DIZ"), (FileState{"desc\r\n", kDescTime}));
  for (const char* area : {"a", "c"}) {
    EXPECT_EQ(StateOf(root / area + "/FILE_ID.DIZ"),
              (FileState{"desc\r\nAdded 99-08-15\r\n", AtHostPrecision(kDescTime)}))
        << area;
  }
}

TEST(Collection, AMissingTemplateIsReportedOnceWithOneWaitAndNothingIsWritten) {
  Installation veskar;  // no template
  TempDir root;
  constexpr int kAreas = 12;
  for (int i = 0; i < kAreas; ++i) {
    const std::string area = root / ("area" + std::to_string(i));
    MakeDir(area);
    PutFile(area + "/FILE_ID.DIZ", "desc\r\n", kDescTime);
  }
  const std::map<std::string, FileState> before = FilesBelow(root.path());
  const RunResult run = veskar.Run({"-r", HostPath(root.path()), "-"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  // One report, and with it its one pause (the pause is the report's: the scripted host's
  // CollectionRun case counts the milliseconds waited, where no clock of a loaded machine counts).
  EXPECT_EQ(run.err, " \r\nError! Can not find:  " + veskar.ProgramDir() + "VESKAR.CTL\r\n");
  EXPECT_EQ(FilesBelow(root.path()), before);
}

TEST(Collection, AnUnknownOrMisplacedOptionIsRefusedAndNothingIsWritten) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  PutFile(root / "FILE_ID.DIZ", "desc\r\n", kDescTime);
  const FileState before = StateOf(root / "FILE_ID.DIZ");
  const std::string dir = HostPath(root.path());
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--recurse", dir, "-"}, "veskar: unknown option: --recurse (see veskar --help)\n"},
      {{"-n", dir}, "veskar: unknown option: -n (see veskar --help)\n"},
      {{dir, "--dry-run"},
       "veskar: --dry-run after DIRECTORY: options go before it (see veskar --help)\n"},
      {{"--once"}, "veskar: no DIRECTORY given (see veskar --help)\n"},
  };
  for (const auto& [args, line] : cases) {
    const RunResult run = veskar.Run(args);
    EXPECT_EQ(run.exitCode, 1) << line;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, line);
  }
  EXPECT_EQ(StateOf(root / "FILE_ID.DIZ"), before);
}

// A run that could not put the date back would leave it at the time of the run: it writes
// nothing instead, in both modes. (veskar.exe asks for the right to set the attributes in the
// append's open; under wine the open is refused.)
TEST(Collection, ADescriptionWhoseTimeCannotBeSetGetsNothing) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  for (const char* area : {"a", "b"}) {
    MakeDir(root / area);
    PutFile(root / area + "/FILE_ID.DIZ", "desc\r\n", kDescTime);
  }
  const AppendOnly appendOnly(root / "a/FILE_ID.DIZ");
  if (!appendOnly.done())
    GTEST_SKIP() << "no append-only files here (needs root and ext4 or the like)";
  const RunResult one = veskar.Run({HostPath(root / "a"), "-"});
  EXPECT_EQ(one.exitCode, 5);
  EXPECT_EQ(one.out, "Runtime error 005 at 0002:0010.\r\n");
  const RunResult all = veskar.Run({"-r", HostPath(root.path()), "-"});
  EXPECT_EQ(all.exitCode, 5);
  // The POSIX host names the cause; Windows refuses the open that asks to set the time.
  const std::string cause = kWindowsProgram
                                ? "access denied"
                                : "append-only or immutable, so its date cannot be put back";
  EXPECT_EQ(all.err, "veskar: " + HostDir(root / "a") +
                         "FILE_ID.DIZ: Runtime error 005 at 0002:0010 (" + cause + ")\n");
  EXPECT_EQ(StateOf(root / "a/FILE_ID.DIZ"), (FileState{"desc\r\n", kDescTime}));
  EXPECT_EQ(StateOf(root / "b/FILE_ID.DIZ"),
            (FileState{"desc\r\nAdded 99-08-15\r\n", AtHostPrecision(kDescTime)}));
}

}  // namespace
}  // namespace veskar::test
