// Runs with options on a scripted host: a collection (--recursive) with its failures, --once,
// --dry-run, the date that could not be put back, and what a terminal shows; and what a run of
// one area and a collection have in common.
#include <gtest/gtest.h>

#include "run/reports.h"
#include "run/run_sequence.h"
#include "support/case_name.h"
#include "support/description.h"
#include "support/scripted_host.h"

namespace veskar::test {
namespace {

using test::PrintTo;

const std::string kTemplate = "/prog/VESKAR.CTL";
constexpr HostTime kTime2001 = Utc(2001, 9, 1, 14);
const std::string kText = "Added 99-08-15\r\n";

class CollectionRun : public ::testing::Test {
 protected:
  void SetUp() override { host.files[kTemplate].bytes = "Added &D\r\n"; }

  // The run's name of a path of the collection "/c/": the host's separators after the top.
  std::string Named(const std::string& path) const {
    std::string named = path.substr(0, 3);
    for (std::size_t i = 3; i < path.size(); ++i) {
      named += path[i] == '/' ? host.conventions().pathSeparator : path[i];
    }
    return named;
  }

  ScriptedFile& Area(const std::string& dir, std::string name = "FILE_ID.DIZ") {
    ScriptedFile& desc = host.files[dir + name];
    desc.bytes = "desc\r\n";
    desc.modified = kDescTime;
    return desc;
  }
  ScriptedFile& Desc(const std::string& dir) { return host.files.at(dir + "FILE_ID.DIZ"); }

  int Run(std::vector<std::string> args) {
    args.push_back("/c/");
    args.push_back("-");
    return RunVeskar(host, args);
  }

  ScriptedHost host;
};

TEST_F(CollectionRun, EveryAreaGetsItsTextAndTheTemplateIsReadOnce) {
  Area("/c/");
  Area("/c/a/");
  Area("/c/a/b/", "file_id.diz");
  host.files["/c/a/b/UTIL.NFO"].modified = kTime2001;
  host.files["/c/empty/README"];
  Area("/c/.hidden/");
  host.dirs["/c/link/"].link = true;
  Area("/c/link/");
  host.files[kTemplate].bytes = "Added &D, info &N\r\n";

  EXPECT_EQ(Run({"--recursive"}), 0);
  EXPECT_EQ(host.templateOpens, 1);
  EXPECT_EQ(Desc("/c/").bytes, "desc\r\nAdded 99-08-15, info MISSING\r\n");
  EXPECT_EQ(Desc("/c/a/").bytes, "desc\r\nAdded 99-08-15, info MISSING\r\n");
  EXPECT_EQ(host.files["/c/a/b/file_id.diz"].bytes, "desc\r\nAdded 99-08-15, info 101-09-01\r\n");
  EXPECT_EQ(Desc("/c/.hidden/").bytes, "desc\r\n");
  EXPECT_EQ(Desc("/c/link/").bytes, "desc\r\n");
  for (const char* dir : {"/c/", "/c/a/"}) EXPECT_EQ(Desc(dir).modified, kDescTime) << dir;
  EXPECT_EQ(host.output, "");
  EXPECT_EQ(host.error, "");
  EXPECT_EQ(host.console, std::vector<std::string>{});
}

TEST_F(CollectionRun, AFailingAreaIsNamedAndStopsNoOther) {
  Area("/c/a/").openError = kReadOnlyFile;
  Area("/c/b/");
  // Not this user's to date: the host gives no cause, the append knows the usual one.
  Area("/c/c/").setTimeError = kAccessDenied;
  Area("/c/d/").writeRoom = 0;
  Area("/c/e/");
  EXPECT_EQ(Run({"-r"}), 5);
  EXPECT_EQ(host.error, "veskar: " + Named("/c/a/FILE_ID.DIZ") +
                            ": Runtime error 005 at 0002:0010 (read-only)\n"
                            "veskar: " +
                            Named("/c/c/FILE_ID.DIZ") +
                            ": Runtime error 005 at 0002:0010 (not the file's owner, so its date "
                            "cannot be put back)\n"
                            "veskar: " +
                            Named("/c/d/FILE_ID.DIZ") +
                            ": Runtime error 101 at 0002:0040 (disk full)\n");
  EXPECT_EQ(host.output, "");
  for (const char* dir : {"/c/a/", "/c/c/", "/c/d/"}) {
    EXPECT_EQ(Desc(dir).bytes, "desc\r\n") << dir;
    EXPECT_EQ(Desc(dir).modified, kDescTime) << dir;
  }
  EXPECT_EQ(Desc("/c/c/").writeCalls, 0);
  EXPECT_EQ(Desc("/c/b/").bytes, "desc\r\n" + kText);
  EXPECT_EQ(Desc("/c/e/").bytes, "desc\r\n" + kText);
}

TEST_F(CollectionRun, TheFirstFailureGivesTheExitCode) {
  Area("/c/a/").writeRoom = 0;
  Area("/c/b/").openError = kAccessDenied;
  EXPECT_EQ(Run({"-r"}), 101);
}

TEST_F(CollectionRun, DirectoriesThatCannotBeOpenedOrListedAreNamed) {
  Area("/c/a/");
  host.dirs["/c/a/"].listError = kReadFault;
  Area("/c/b/");
  host.dirs["/c/b/"].openError = kAccessDenied;
  Area("/c/c/");
  EXPECT_EQ(Run({"-r"}), 161);
  EXPECT_EQ(host.error, "veskar: " + Named("/c/a/") +
                            ": Runtime error 161 at 0003:0020 (read fault)\n"
                            "veskar: " +
                            Named("/c/b/") + ": Runtime error 005 at 0003:0010 (access denied)\n");
  EXPECT_EQ(Desc("/c/a/").bytes, "desc\r\n");  // a listing that failed is no survey
  EXPECT_EQ(Desc("/c/c/").bytes, "desc\r\n" + kText);
}

// A listing that stops part way, wherever: no text from what it saw, and one failure, the same
// in a run of the area alone and in a collection.
struct ListingFault {
  const char* name;
  std::size_t filesBefore;  // files listed before the fault (npos: all of them)
};

class FailedListing : public CollectionRun, public ::testing::WithParamInterface<ListingFault> {
 protected:
  void SetUp() override {
    CollectionRun::SetUp();
    host.files["/c/a/A.ZIP"].modified = kTime2001;
    Area("/c/a/");
    host.files["/c/a/Z.ZIP"].modified = kTime2001;
    Area("/c/b/");
    host.dirs["/c/a/"].listError = kReadFault;
    host.dirs["/c/a/"].listErrorAfter = GetParam().filesBefore;
  }
};

TEST_P(FailedListing, IsOneFailureAndNoText) {
  EXPECT_EQ(RunVeskar(host, {"/c/a/", "-"}), 161);
  EXPECT_EQ(host.output, "Runtime error 161 at 0003:0020.\r\n");
  EXPECT_EQ(host.error, "");
  EXPECT_TRUE(Desc("/c/a/").opened.empty());
  EXPECT_EQ(host.holds, 0);

  host.output.clear();
  host.columns = 80;
  EXPECT_EQ(Run({"-r"}), 161);
  EXPECT_EQ(host.output, "");
  const std::string failure =
      "veskar: " + Named("/c/a/") + ": Runtime error 161 at 0003:0020 (read fault)\n";
  const std::string summary =
      "veskar: 3 directories: 1 appended, 0 already there, 1 failed, 1 without a description";
  EXPECT_NE(host.error.find(failure), std::string::npos) << host.error;
  EXPECT_EQ(host.error.find(failure), host.error.rfind(failure)) << host.error;
  EXPECT_EQ(host.error.substr(host.error.rfind('\r') + 1, summary.size()), summary);
  EXPECT_TRUE(Desc("/c/a/").opened.empty());
  EXPECT_EQ(Desc("/c/a/").bytes, "desc\r\n");
  EXPECT_EQ(Desc("/c/b/").bytes, "desc\r\n" + kText);
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedListing,
                         ::testing::Values(ListingFault{"AtTheFirstFile", 0},
                                           ListingFault{"AfterOneFile", 1},
                                           ListingFault{"AfterTheDescription", 2},
                                           ListingFault{"OnceEveryFileIsSeen", std::string::npos}),
                         CaseName());

// A run whose locks between runs cannot be had says so in one line, at its first area, however
// many areas it has and whatever they end with, and otherwise runs as it would; one with its locks
// says nothing of them.
struct LockPlaceCase {
  const char* name;
  std::vector<std::string> options;
  bool lockPlace;
  int exitCode;
  std::string failures;  // what standard error has besides the line
  bool writes = true;    // not a dry run
};

class LocksOfARun : public CollectionRun, public ::testing::WithParamInterface<LockPlaceCase> {};

TEST_P(LocksOfARun, AreSaidToBeMissingOnce) {
  const LockPlaceCase& c = GetParam();
  Area("/c/");
  Area("/c/a/");
  Area("/c/b/").openError = kAccessDenied;
  Area("/c/c/");
  host.lockPlace = c.lockPlace;
  EXPECT_EQ(Run(c.options), c.exitCode);
  const std::string line(kNoLocksLine);
  EXPECT_EQ(host.error, (c.lockPlace ? "" : line) + c.failures);
  EXPECT_EQ(host.lockPlaceQuestions, 1);
  EXPECT_EQ(Desc("/c/").bytes, c.writes ? "desc\r\n" + kText : "desc\r\n");
  EXPECT_EQ(Desc("/c/").modified, kDescTime);
}

const std::string kFailureOfB =
    "veskar: /c/b/FILE_ID.DIZ: Runtime error 005 at 0002:0010 (access denied)\n";

INSTANTIATE_TEST_SUITE_P(
    Places, LocksOfARun,
    ::testing::Values(LockPlaceCase{"OneAreaWithout", {}, false, 0, ""},
                      LockPlaceCase{"OneAreaWith", {}, true, 0, ""},
                      LockPlaceCase{"CollectionWithout", {"-r"}, false, 5, kFailureOfB},
                      LockPlaceCase{"CollectionWith", {"-r"}, true, 5, kFailureOfB},
                      LockPlaceCase{
                          "DryRunWithout", {"-r", "--dry-run"}, false, 5, kFailureOfB, false}),
    CaseName());

TEST_F(CollectionRun, ATopThatIsNoDirectoryIsNamed) {
  EXPECT_EQ(RunVeskar(host, {"-r", "/nowhere/", "-"}), 3);
  EXPECT_EQ(host.error, "veskar: /nowhere/: Runtime error 003 at 0003:0010 (path not found)\n");
}

TEST_F(CollectionRun, AMissingTemplateIsReportedOnceAndNothingIsWritten) {
  Area("/c/a/");
  Area("/c/b/");
  host.files.erase(kTemplate);
  EXPECT_EQ(Run({"-r"}), 1);
  EXPECT_EQ(host.console,
            (std::vector<std::string>{" ", "Error! Can not find:  /prog/VESKAR.CTL"}));
  EXPECT_EQ(host.waitedMs, 2000);
  EXPECT_EQ(host.error, "");
  for (const char* dir : {"/c/a/", "/c/b/"}) EXPECT_TRUE(Desc(dir).opened.empty()) << dir;
}

// A template that cannot be read is named once on standard error, as the file it is (its links
// resolved, shown as paths are), so that a nightly run whose standard output goes nowhere keeps
// it; the exit code is its error number.
TEST_F(CollectionRun, ATemplateThatCannotBeReadIsNamedOnceOnStandardError) {
  Area("/c/a/");
  Area("/c/b/");
  host.files[kTemplate].bytes = "Added &";
  EXPECT_EQ(Run({"-r"}), 100);
  EXPECT_EQ(host.error,
            "veskar: /prog/VESKAR.CTL: Runtime error 100 at 0001:0020 (read past the end)\n");
  for (const char* dir : {"/c/a/", "/c/b/"}) EXPECT_TRUE(Desc(dir).opened.empty()) << dir;

  host.error.clear();
  host.files[kTemplate].bytes = "";
  host.files[kTemplate].resolvedPath = "/etc/veskar/\x1b[8mVESKAR.CTL";
  EXPECT_EQ(Run({"-r"}), 100);
  EXPECT_EQ(host.error,
            "veskar: /etc/veskar/\\e[8mVESKAR.CTL: Runtime error 100 at 0001:0010 (read past the "
            "end)\n");

  host.error.clear();
  host.columns = 80;  // on a terminal, the progress line out of its way
  host.files[kTemplate].bytes = "Added &D\r\n";
  host.files[kTemplate].readError = kReadFault;
  EXPECT_EQ(Run({"-r", "--template", kTemplate}), 161);
  const std::string line =
      "veskar: /etc/veskar/\\e[8mVESKAR.CTL: Runtime error 161 at 0001:0010 (read fault)\n";
  EXPECT_EQ(host.error.substr(host.error.size() - line.size()), line);
  EXPECT_EQ(host.error.find(line), host.error.size() - line.size());
  EXPECT_EQ(host.error.at(host.error.size() - line.size() - 1), '\r');
  EXPECT_EQ(host.output, "");
  // One area keeps the run-time error report on standard output.
  host.error.clear();
  EXPECT_EQ(RunVeskar(host, {"/c/a/", "-"}), 161);
  EXPECT_EQ(host.output, "Runtime error 161 at 0001:0010.\r\n");
  EXPECT_EQ(host.error, "");
  EXPECT_TRUE(Desc("/c/a/").opened.empty());
}

// The template is read at the first area that has a description: a collection with none needs
// no template (and ends as an area without a description does), one whose first areas have none
// still reports a missing template once, before any description is opened, and a run of one
// area surveys before it reads the template.
TEST_F(CollectionRun, TheTemplateIsReadAtTheFirstAreaWithADescription) {
  const std::vector<std::string> cannotFind{" ", "Error! Can not find:  /prog/VESKAR.CTL"};
  host.files["/c/a/README"];
  host.files["/c/b/README"];
  host.files[kTemplate].openError = kAccessDenied;
  EXPECT_EQ(Run({"-r"}), 1);
  EXPECT_EQ(host.templateOpens, 0);
  EXPECT_EQ(host.console, std::vector<std::string>{});
  EXPECT_EQ(host.error, "veskar: /c/: no FILE_ID.DIZ in any directory\n");
  host.error.clear();

  Area("/c/b/");
  Area("/c/c/");
  EXPECT_EQ(Run({"-r"}), 1);
  EXPECT_EQ(host.templateOpens, 1);
  EXPECT_EQ(host.console, cannotFind);
  EXPECT_EQ(host.waitedMs, 2000);
  for (const char* dir : {"/c/b/", "/c/c/"}) EXPECT_TRUE(Desc(dir).opened.empty()) << dir;

  host.console.clear();
  EXPECT_EQ(RunVeskar(host, {"/c/a/", "-"}), 1);
  EXPECT_EQ(host.templateOpens, 1);
  EXPECT_EQ(host.console, std::vector<std::string>{});
  EXPECT_EQ(RunVeskar(host, {"/c/b/", "-"}), 1);
  EXPECT_EQ(host.templateOpens, 2);
  EXPECT_EQ(host.console, cannotFind);
  EXPECT_EQ(host.error, "");
}

// On a host whose separator is '\', the collection's paths are written with it, and the dry
// run's records end their lines as the host's texts do.
TEST_F(CollectionRun, PathsAndRecordsFollowTheHostsConventions) {
  host.hostConventions = WindowsConventions();
  Area("/c/a/");
  Area("/c/a/b/").openError = kAccessDenied;
  EXPECT_EQ(Run({"--dry-run", "-r"}), 5);
  const std::string path = "/c/a\\FILE_ID.DIZ";
  EXPECT_EQ(host.output, std::to_string(path.size()) + " 16 " + path + "\r\n" + kText + "\r\n");
  EXPECT_EQ(host.error,
            "veskar: /c/a\\b\\FILE_ID.DIZ: Runtime error 005 at 0002:0010 (access denied)\n");
}

// A nightly run: with the date put back and the area as it was, the second night's text is the
// first night's, and it is not added again; an area with a new file gets one text more.
TEST_F(CollectionRun, OnceAddsOnlyWhereTheAreaChanged) {
  host.files[kTemplate].bytes = "&F files, newest &W\r\n";
  Area("/c/a/");
  Area("/c/b/");
  EXPECT_EQ(Run({"--recursive", "--once"}), 0);
  const std::string first = "desc\r\n1 files, newest 99-08-15\r\n";
  EXPECT_EQ(Desc("/c/a/").bytes, first);
  EXPECT_EQ(Desc("/c/b/").bytes, first);

  EXPECT_EQ(Run({"--recursive", "--once"}), 0);
  for (const char* dir : {"/c/a/", "/c/b/"}) {
    EXPECT_EQ(Desc(dir).bytes, first) << dir;
    EXPECT_EQ(Desc(dir).modified, kDescTime) << dir;
    EXPECT_EQ(Desc(dir).writeCalls, 1) << dir;
  }
  const int timesSet = Desc("/c/a/").setTimeCalls;

  host.files["/c/b/NEW.ZIP"].modified = kTime2001;
  EXPECT_EQ(Run({"--recursive", "--once"}), 0);
  EXPECT_EQ(Desc("/c/a/").bytes, first);
  EXPECT_EQ(Desc("/c/a/").setTimeCalls, timesSet);  // the date not even set to itself
  EXPECT_EQ(Desc("/c/b/").bytes, first + "2 files, newest 101-09-01\r\n");
  EXPECT_EQ(host.error, "");
}

TEST_F(CollectionRun, OnceReadsOnlyTheEndOfTheDescription) {
  ScriptedFile& desc = Area("/c/");
  desc.bytes = std::string(1 << 20, 'x') + kText;
  EXPECT_EQ(RunVeskar(host, {"--once", "/c/", "-"}), 0);
  EXPECT_EQ(desc.bytesRead, kText.size());
  EXPECT_EQ(desc.writeCalls, 0);
  EXPECT_EQ(desc.opened, std::vector<DescriptionAccess>{DescriptionAccess::kAppendAndRead});
  // Shorter than the text, or ending otherwise: appended.
  for (const std::string& bytes : {std::string("ed 99-08-15\r\n"), kText + " ", std::string()}) {
    desc.bytes = bytes;
    EXPECT_EQ(RunVeskar(host, {"--once", "/c/", "-"}), 0);
    EXPECT_EQ(desc.bytes, bytes + kText);
  }
}

TEST_F(CollectionRun, OnceStopsAtAFaultReadingTheEnd) {
  ScriptedFile& desc = Area("/c/");
  desc.bytes = "a description longer than the text\r\n";
  desc.readError = kReadFault;
  EXPECT_EQ(RunVeskar(host, {"--once", "/c/", "-"}), 161);
  EXPECT_EQ(host.output, "Runtime error 161 at 0002:0060.\r\n");
  EXPECT_EQ(desc.bytes, "a description longer than the text\r\n");
  EXPECT_EQ(desc.writeCalls, 0);
}

TEST_F(CollectionRun, DryRunWritesNothingAndShowsEveryText) {
  Area("/c/");
  Area("/c/a/");
  Area("/c/a/b/");
  Desc("/c/a/").bytes = "desc\r\n" + kText;
  EXPECT_EQ(Run({"--dry-run", "-r"}), 0);
  const auto record = [&](const std::string& dir) {
    const std::string path = Named(dir) + "FILE_ID.DIZ";
    const std::string lineEnd(host.conventions().lineEnd);
    return std::to_string(path.size()) + " 16 " + path + lineEnd + kText + lineEnd;
  };
  EXPECT_EQ(host.output, record("/c/") + record("/c/a/") + record("/c/a/b/"));
  for (const char* dir : {"/c/", "/c/a/", "/c/a/b/"}) {
    EXPECT_EQ(Desc(dir).writeCalls, 0) << dir;
    EXPECT_EQ(Desc(dir).setTimeCalls, 0) << dir;
    EXPECT_EQ(Desc(dir).modified, kDescTime) << dir;
    EXPECT_EQ(Desc(dir).opened, std::vector<DescriptionAccess>{DescriptionAccess::kRead}) << dir;
  }
  EXPECT_EQ(host.holds, 0);

  host.output.clear();
  EXPECT_EQ(Run({"--dry-run", "--once", "-r"}), 0);
  EXPECT_EQ(host.output, record("/c/") + record("/c/a/b/"));
}

// On a terminal, which a person reads, a record shows its path and its text escaped, the lengths
// those of what is shown; off one, for the programs that read it, every byte as it is.
TEST_F(CollectionRun, DryRunRecordsShowNamesEscapedOnATerminalAlone) {
  host.files[kTemplate].bytes = "Added &D\x1b[31m\r\n";
  const std::string dir = "/c/a\x1b]0;title\a/";
  Area(dir);
  host.outputTerminal = true;
  EXPECT_EQ(Run({"--dry-run", "-r"}), 0);
  EXPECT_EQ(host.output, "28 22 /c/a\\e]0;title\\a/FILE_ID.DIZ\nAdded 99-08-15\\e[31m\r\n\n");
  host.outputTerminal = false;
  host.output.clear();
  EXPECT_EQ(Run({"--dry-run", "-r"}), 0);
  EXPECT_EQ(host.output, "26 21 " + dir + "FILE_ID.DIZ\nAdded 99-08-15\x1b[31m\r\n\n");
}

TEST_F(CollectionRun, DryRunEndsAsARealRunWould) {
  Area("/c/");
  Area("/c/a/").openError = kAccessDenied;
  EXPECT_EQ(Run({"--dry-run", "-r"}), 5);
  EXPECT_EQ(host.error, "veskar: " + Named("/c/a/FILE_ID.DIZ") +
                            ": Runtime error 005 at 0002:0010 (access denied)\n");
  EXPECT_EQ(RunVeskar(host, {"--dry-run", "/c/a/", "-"}), 5);
  EXPECT_EQ(host.output.substr(host.output.size() - 33), "Runtime error 005 at 0002:0010.\r\n");
  host.files.erase(kTemplate);
  EXPECT_EQ(RunVeskar(host, {"--dry-run", "/c/", "-"}), 1);
  EXPECT_EQ(host.console.size(), 2u);
}

// A description whose time the run could not put back fails the dry run as it fails the real
// one, found out by asking: its time is never set. With --once, one that already ends with the
// text needs no date, in either run.
TEST_F(CollectionRun, DryRunFailsWhereTheDateCouldNotBePutBack) {
  Area("/c/");
  ScriptedFile& theirs = Area("/c/a/");
  theirs.setTimeError = kAccessDenied;
  const std::string failure =
      "veskar: " + Named("/c/a/FILE_ID.DIZ") +
      ": Runtime error 005 at 0002:0010 (not the file's owner, so its date cannot be put back)\n";
  for (const bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    host.error.clear();
    EXPECT_EQ(
        Run(dry ? std::vector<std::string>{"--dry-run", "-r"} : std::vector<std::string>{"-r"}), 5);
    EXPECT_EQ(host.error, failure);
    EXPECT_EQ(theirs.bytes, "desc\r\n");
    EXPECT_EQ(theirs.writeCalls, 0);
  }
  EXPECT_EQ(theirs.timeAsked, 1);  // the dry run asked; the real run tried (and failed)
  EXPECT_EQ(theirs.setTimeCalls, 1);

  theirs.bytes += kText;
  host.error.clear();
  EXPECT_EQ(Run({"--dry-run", "--once", "-r"}), 0);
  EXPECT_EQ(Run({"--once", "-r"}), 0);
  EXPECT_EQ(host.error, "");
  // A time the host cannot store is no question of who may set it, in the dry run neither.
  theirs.setTimeError = kGeneralFailure;
  EXPECT_EQ(Run({"--dry-run", "-r"}), 0);
  EXPECT_EQ(host.error, "");
}

TEST_F(CollectionRun, DryRunRecordsThatCannotBeWrittenEndTheRun) {
  Area("/c/");
  Area("/c/a/");
  host.outputError = kDiskFull;
  EXPECT_EQ(Run({"--dry-run", "-r"}), 1);
  EXPECT_EQ(host.error, "veskar: write error: disk full (101)\n");
  EXPECT_TRUE(Desc("/c/a/").opened.empty());  // the walk stopped at the first
}

// Today's run as another user appends to a description writable by all and leaves its date at
// the time of the run; it must write nothing instead, in either mode.
TEST_F(CollectionRun, ARunThatCannotPutTheDateBackWritesNothing) {
  ScriptedFile& desc = Area("/c/");
  desc.setTimeError = kAccessDenied;
  EXPECT_EQ(RunVeskar(host, {"/c/", "-"}), 5);
  EXPECT_EQ(host.output, "Runtime error 005 at 0002:0010.\r\n");
  EXPECT_EQ(desc.bytes, "desc\r\n");
  EXPECT_EQ(desc.modified, kDescTime);
  EXPECT_EQ(desc.writeCalls, 0);
  EXPECT_EQ(RunVeskar(host, {"--once", "/c/", "-"}), 5);
  EXPECT_EQ(desc.writeCalls, 0);
  // A time the host cannot store is no question of who may set it: the text goes in.
  desc.setTimeError = kGeneralFailure;
  EXPECT_EQ(RunVeskar(host, {"/c/", "-"}), 0);
  EXPECT_EQ(desc.bytes, "desc\r\n" + kText);
}

TEST_F(CollectionRun, OnATerminalProgressThenASummaryOffOneNothing) {
  Area("/c/");
  Area("/c/a/");
  Desc("/c/a/").bytes += kText;
  Area("/c/b/").openError = kAccessDenied;
  host.files["/c/c/README"];
  EXPECT_EQ(Run({"-r", "--once"}), 5);
  const std::string failure =
      "veskar: " + Named("/c/b/FILE_ID.DIZ") + ": Runtime error 005 at 0002:0010 (access denied)\n";
  EXPECT_EQ(host.error, failure);

  host.error.clear();
  host.columns = 80;
  host.tick = 1000;  // every area a new progress line
  EXPECT_EQ(Run({"-r", "--once"}), 5);
  const std::string summary =
      "veskar: 4 directories: 0 appended, 2 already there, 1 failed, 1 without a description";
  const std::string line0 = "veskar: 0 done, in /c/";
  const std::string line1 = "veskar: 1 done, in " + Named("/c/a/");
  const std::string line2 = "veskar: 2 done, in " + Named("/c/b/");
  const std::string line3 = "veskar: 3 done, in " + Named("/c/c/");
  EXPECT_EQ(
      host.error,
      "\r" + line0 + "\r" + line1 + "\r" + line2 + "\r" + std::string(line2.size(), ' ') + "\r" +
          failure + "\r" + line3 + "\r" + summary +
          std::string(line3.size() > summary.size() ? line3.size() - summary.size() : 0, ' ') +
          "\n");
}

TEST_F(CollectionRun, ProgressIsShownAFewTimesASecondAtMost) {
  for (int i = 0; i < 50; ++i) Area("/c/" + std::to_string(100 + i) + "/");
  host.columns = 80;
  host.tick = 20;  // each area takes 20 ms of the clock
  EXPECT_EQ(Run({"-r"}), 0);
  std::size_t lines = 0;
  for (char c : host.error) lines += c == '\r';
  EXPECT_GE(lines, 4u);
  EXPECT_LE(lines, 8u);
}

}  // namespace
}  // namespace veskar::test
