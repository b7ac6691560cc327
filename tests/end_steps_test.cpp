// The steps of a run that looks at the description's end first (--newline), through a scripted
// host: the end read and nothing before it, the marks cut only while the file is as read, and a
// write that fails after the cut leaving the file exactly as it was, its bytes and its time.
#include <gtest/gtest.h>

#include "run/run_sequence.h"
#include "support/case_name.h"
#include "support/description.h"
#include "support/scripted_host.h"

namespace veskar::test {
namespace {

using test::PrintTo;

const std::string kDesc = "/area/FILE_ID.DIZ";
const std::string kText = "Added 99-08-15\r\n";
const std::string kMarked = "old text\r\n\x1a";  // a description that ends with ^Z

using Steps = std::vector<std::string>;

class EndSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    desc().bytes = kMarked;
    desc().modified = kDescTime;
    host.files["/prog/VESKAR.CTL"].bytes = "Added &D\r\n";
  }
  int Run(std::vector<std::string> options) {
    options.push_back("/area/");
    options.push_back("-");
    return RunVeskar(host, options);
  }
  ScriptedFile& desc() { return host.files[kDesc]; }
  // The steps of the append, from the open to the close (or to the end, where it fails).
  Steps FileSteps() const {
    const auto open = std::find(host.steps.begin(), host.steps.end(), "open");
    const auto close = std::find(open, host.steps.end(), "close");
    return Steps(open, close == host.steps.end() ? close : close + 1);
  }

  ScriptedHost host;
};

TEST_F(EndSteps, TheTextGoesBeforeTheMarkWhichIsCutAndWrittenAgainAfterIt) {
  ASSERT_EQ(Run({"--newline"}), 0);
  EXPECT_EQ(desc().bytes, "old text\r\n" + kText + "\x1a");
  EXPECT_EQ(desc().modified, kDescTime);
  // The end read, the date's put-back tried before the first change, the size asked again just
  // before the cut, then the text and the mark in one write, flushed before the time goes back.
  EXPECT_EQ(FileSteps(), (Steps{"open", "size", "seek", "read", "time", "size", "truncate", "write",
                                "flush", "time", "close"}));
  EXPECT_EQ(desc().opened, std::vector<DescriptionAccess>{DescriptionAccess::kAppendAndRead});
}

TEST_F(EndSteps, NothingToCutIsAnAppend) {
  desc().bytes = "old text";
  ASSERT_EQ(Run({"--newline"}), 0);
  EXPECT_EQ(desc().bytes, "old text\r\n" + kText);
  EXPECT_EQ(desc().truncateCalls, 0);
  EXPECT_EQ(FileSteps(), (Steps{"open", "size", "seek", "read", "time", "size", "seek", "write",
                                "flush", "time", "close"}));
}

TEST_F(EndSteps, OnlyTheEndOfALongDescriptionIsRead) {
  desc().bytes = std::string(1 << 20, 'x') + kMarked;
  ASSERT_EQ(Run({"--newline"}), 0);
  EXPECT_EQ(desc().bytesRead, 1024u);
  EXPECT_EQ(desc().bytes, std::string(1 << 20, 'x') + "old text\r\n" + kText + "\x1a");
}

// A write that fails after the cut: what it stored is taken back and the mark written again, so
// the file is exactly as it was, and the report is the write's.
struct FailedRewrite {
  const char* name;
  std::size_t room;  // bytes the disk takes (the cut gives its byte back)
  DosError fault;
  int exitCode;
  std::string report;
};

class FailedEndWrite : public EndSteps, public ::testing::WithParamInterface<FailedRewrite> {};

TEST_P(FailedEndWrite, LeavesTheFileExactlyAsItWas) {
  const FailedRewrite& c = GetParam();
  desc().writeRoom = c.room;
  desc().fullError = c.fault;
  EXPECT_EQ(Run({"--newline"}), c.exitCode);
  EXPECT_EQ(host.output, c.report);
  EXPECT_EQ(desc().bytes, kMarked);
  EXPECT_EQ(desc().modified, kDescTime);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedEndWrite,
    ::testing::Values(
        FailedRewrite{"FullAtOnce", 0, kDiskFull, 101, "Runtime error 101 at 0002:0040.\r\n"},
        FailedRewrite{"FullPartWay", 6, kDiskFull, 101, "Runtime error 101 at 0002:0040.\r\n"},
        FailedRewrite{"WriteFault", 6, kWriteFault, 160, "Runtime error 160 at 0002:0040.\r\n"},
        FailedRewrite{"WriteProtected", 0, 150, 150, "Runtime error 150 at 0002:0040.\r\n"}),
    CaseName());

TEST_F(EndSteps, APutBackAfterAFailedWriteIsInTheSteps) {
  desc().writeRoom = 6;
  ASSERT_EQ(Run({"--newline"}), 101);
  EXPECT_EQ(FileSteps(),
            (Steps{"open", "size", "seek", "read", "time", "size", "truncate", "write", "write",
                   "size", "truncate", "write", "flush", "time", "release", "unlock exclusive"}));
}

// The write fails, and so does the mark's put-back: none of the end stays, nor of the text; the
// file ends where the cut began, its time back, and the report names the put-back.
TEST_F(EndSteps, APutBackThatFailsTooLeavesTheFileAtTheCut) {
  desc().writeError = kWriteFault;
  desc().writeErrorAfter = 6;
  EXPECT_EQ(Run({"--newline"}), 160);
  EXPECT_EQ(host.output, "Runtime error 160 at 0002:0080.\r\n");
  EXPECT_EQ(desc().bytes, "old text\r\n");
  EXPECT_EQ(desc().modified, kDescTime);
}

// A write error that shows only at the flush, and again at the put-back's: the file ends at the
// cut, as when the put-back's write fails.
TEST_F(EndSteps, AFlushThatFailsEveryTimeLeavesTheFileAtTheCut) {
  desc().flushError = kDiskFull;
  EXPECT_EQ(Run({"--newline"}), 101);
  EXPECT_EQ(host.output, "Runtime error 101 at 0002:0080.\r\n");
  EXPECT_EQ(desc().bytes, "old text\r\n");
  EXPECT_EQ(desc().modified, kDescTime);
  EXPECT_EQ(desc().flushCalls, 2);
}

// Another writer's bytes after the first ones this run wrote: cutting back would take them too,
// so they stay, and the mark cannot go back before them; the report names the put-back.
TEST_F(EndSteps, AnotherWritersBytesAfterOursAreKept) {
  desc().writeRoom = 6;  // 7 bytes with the mark's
  desc().othersAppend = "upload\r\n";
  EXPECT_EQ(Run({"--newline"}), 101);
  EXPECT_EQ(host.output, "Runtime error 101 at 0002:0080.\r\n");
  EXPECT_EQ(desc().bytes, "old text\r\nAdded 9upload\r\n");
}

// Another writer between the read and the cut: the end is no longer the one read, so nothing is
// cut and nothing written.
TEST_F(EndSteps, AFileThatGrewSinceTheReadIsNotCut) {
  desc().othersAppendAfterRead = "upload\r\n";
  EXPECT_EQ(Run({"--newline"}), 32);
  EXPECT_EQ(host.output, "Runtime error 032 at 0002:0070.\r\n");
  EXPECT_EQ(desc().bytes, kMarked + "upload\r\n");
  EXPECT_EQ(desc().truncateCalls, 0);
  EXPECT_EQ(desc().writeCalls, 0);
}

TEST_F(EndSteps, ACutThatFailsChangesNothing) {
  desc().truncateError = kAccessDenied;
  EXPECT_EQ(Run({"--newline"}), 5);
  EXPECT_EQ(host.output, "Runtime error 005 at 0002:0070.\r\n");
  EXPECT_EQ(desc().bytes, kMarked);
  EXPECT_EQ(desc().modified, kDescTime);
  EXPECT_EQ(desc().writeCalls, 0);
}

TEST_F(EndSteps, AFaultReadingTheEndStopsBeforeAnyChange) {
  desc().readError = kReadFault;
  EXPECT_EQ(Run({"--newline"}), 161);
  EXPECT_EQ(host.output, "Runtime error 161 at 0002:0060.\r\n");
  EXPECT_EQ(desc().bytes, kMarked);
  EXPECT_EQ(desc().setTimeCalls, 0);
}

// A run that may not put the date back changes nothing, cut or write.
TEST_F(EndSteps, ARunThatCannotPutTheDateBackCutsNothing) {
  desc().setTimeError = kAccessDenied;
  EXPECT_EQ(Run({"--newline"}), 5);
  EXPECT_EQ(host.output, "Runtime error 005 at 0002:0010.\r\n");
  EXPECT_EQ(desc().bytes, kMarked);
  EXPECT_EQ(desc().truncateCalls, 0);
}

TEST_F(EndSteps, OnceWithNewlineFindsItsTextBeforeTheMark) {
  ASSERT_EQ(Run({"--newline", "--once"}), 0);
  const std::string first = "old text\r\n" + kText + "\x1a";
  ASSERT_EQ(desc().bytes, first);
  const int timesSet = desc().setTimeCalls;
  ASSERT_EQ(Run({"--newline", "--once"}), 0);
  EXPECT_EQ(desc().bytes, first);
  EXPECT_EQ(desc().setTimeCalls, timesSet);
}

// A dry run reads the end through a file opened for reading alone, and its record shows the
// bytes the run would write from the first that changes: here the text and the mark after it.
TEST_F(EndSteps, DryRunShowsWhatWouldBeWritten) {
  ASSERT_EQ(Run({"--dry-run", "--newline"}), 0);
  EXPECT_EQ(host.output, "17 17 /area/FILE_ID.DIZ\n" + kText + "\x1a\n");
  EXPECT_EQ(desc().bytes, kMarked);
  EXPECT_EQ(desc().opened, std::vector<DescriptionAccess>{DescriptionAccess::kRead});
  EXPECT_EQ(host.holds, 0);
  host.output.clear();
  desc().bytes = "old text";
  ASSERT_EQ(Run({"--dry-run", "--newline"}), 0);
  EXPECT_EQ(host.output, "17 18 /area/FILE_ID.DIZ\n\r\n" + kText + "\n");
}

// An earlier run's text, without a separator: two bytes shorter than this run's.
const std::string kOld = "Added 990814\r\n";

TEST_F(EndSteps, ReplaceCutsTheOldTextAndWritesTheNewInItsPlace) {
  desc().bytes = "old text\r\n" + kOld + "\x1a";
  ASSERT_EQ(Run({"--replace"}), 0);
  EXPECT_EQ(desc().bytes, "old text\r\n" + kText + "\x1a");
  EXPECT_EQ(desc().modified, kDescTime);
  EXPECT_EQ(FileSteps(), (Steps{"open", "size", "seek", "read", "time", "size", "truncate", "write",
                                "flush", "time", "close"}));
}

// The text there is this run's: not a byte written, and the time not even set to itself.
TEST_F(EndSteps, ReplaceOfTheSameTextTouchesNothing) {
  for (const std::string& bytes : {"old text\r\n" + kText, "old text\r\n" + kText + "\x1a"}) {
    desc().bytes = bytes;
    host.steps.clear();
    ASSERT_EQ(Run({"--replace", "--newline"}), 0);
    EXPECT_EQ(desc().bytes, bytes);
    EXPECT_EQ(FileSteps(), (Steps{"open", "size", "seek", "read", "close"}));
  }
  EXPECT_EQ(desc().setTimeCalls, 0);
}

TEST_F(EndSteps, RemoveCutsTheTextOffAndPutsTheDateBack) {
  desc().bytes = "old text\r\n" + kOld;
  ASSERT_EQ(Run({"--remove"}), 0);
  EXPECT_EQ(desc().bytes, "old text\r\n");
  EXPECT_EQ(desc().modified, kDescTime);
  EXPECT_EQ(FileSteps(), (Steps{"open", "size", "seek", "read", "time", "size", "truncate", "flush",
                                "time", "close"}));
  // Nothing of the template's there any more: nothing changes.
  host.steps.clear();
  ASSERT_EQ(Run({"--remove"}), 0);
  EXPECT_EQ(desc().bytes, "old text\r\n");
  EXPECT_EQ(FileSteps(), (Steps{"open", "size", "seek", "read", "close"}));
}

TEST_F(EndSteps, ReplaceAndRemoveReadOnlyTheEnd) {
  const std::string before(1 << 20, 'x');
  for (const char* option : {"--replace", "--remove"}) {
    desc().bytes = before + "\r\n" + kOld;
    desc().bytesRead = 0;
    ASSERT_EQ(Run({option}), 0) << option;
    EXPECT_EQ(desc().bytesRead, 1024u) << option;
  }
  EXPECT_EQ(desc().bytes, before + "\r\n");
}

// A replace or a remove that fails part way: the old text goes back in from memory, and the file
// is exactly as it was, its bytes and its time.
struct FailedEdit {
  const char* name;
  std::vector<std::string> options;
  std::string description;
  void (*inject)(ScriptedFile& desc);
  std::string report;
};

class FailedEndEdit : public EndSteps, public ::testing::WithParamInterface<FailedEdit> {};

TEST_P(FailedEndEdit, LeavesTheFileExactlyAsItWas) {
  const FailedEdit& c = GetParam();
  desc().bytes = c.description;
  c.inject(desc());
  EXPECT_NE(Run(c.options), 0);
  EXPECT_EQ(host.output, c.report);
  EXPECT_EQ(desc().bytes, c.description);
  EXPECT_EQ(desc().modified, kDescTime);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedEndEdit,
    ::testing::Values(FailedEdit{"ReplaceOnAFullDisk",
                                 {"--replace"},
                                 "old text\r\n" + kOld,
                                 [](ScriptedFile& d) { d.writeRoom = 0; },
                                 "Runtime error 101 at 0002:0040.\r\n"},
                      // The cut gives back 15 bytes of the 19 the line end, the text and the
                      // mark take, written 3 at a time.
                      FailedEdit{"ReplacePartWay",
                                 {"--replace", "--newline"},
                                 "old text" + kOld + "\x1a",
                                 [](ScriptedFile& d) {
                                   d.writeRoom = 0;
                                   d.maxWrite = 3;
                                 },
                                 "Runtime error 101 at 0002:0040.\r\n"},
                      FailedEdit{"ReplaceWriteFault",
                                 {"--replace"},
                                 "old text\r\n" + kOld,
                                 [](ScriptedFile& d) {
                                   d.writeRoom = 0;
                                   d.fullError = kWriteFault;
                                 },
                                 "Runtime error 160 at 0002:0040.\r\n"},
                      FailedEdit{"ReplaceFlushError",
                                 {"--replace"},
                                 "old text\r\n" + kOld,
                                 [](ScriptedFile& d) {
                                   d.flushError = kDiskFull;
                                   d.flushErrors = 1;
                                 },
                                 "Runtime error 101 at 0002:0040.\r\n"},
                      FailedEdit{"RemoveFlushError",
                                 {"--remove"},
                                 "old text\r\n" + kOld + "\x1a",
                                 [](ScriptedFile& d) {
                                   d.flushError = kWriteFault;
                                   d.flushErrors = 1;
                                 },
                                 "Runtime error 160 at 0002:0040.\r\n"},
                      FailedEdit{"RemoveCutFault",
                                 {"--remove"},
                                 "old text\r\n" + kOld,
                                 [](ScriptedFile& d) { d.truncateError = kWriteFault; },
                                 "Runtime error 160 at 0002:0070.\r\n"},
                      FailedEdit{"RemoveOfAFileThatCannotBeDated",
                                 {"--remove"},
                                 "old text\r\n" + kOld,
                                 [](ScriptedFile& d) { d.setTimeError = kAccessDenied; },
                                 "Runtime error 005 at 0002:0010.\r\n"}),
    CaseName());

// Should even the old text fail to go back, none of it stays, nor of the new one: the
// description ends where the old text began, its time back, and the report names the put-back.
TEST_F(EndSteps, AReplaceWhoseOldTextCannotGoBackEndsAtTheCut) {
  desc().bytes = "old text\r\n" + kOld;
  desc().writeError = kWriteFault;
  desc().writeErrorAfter = 4;
  EXPECT_EQ(Run({"--replace"}), 160);
  EXPECT_EQ(host.output, "Runtime error 160 at 0002:0080.\r\n");
  EXPECT_EQ(desc().bytes, "old text\r\n");
  EXPECT_EQ(desc().modified, kDescTime);
}

// A dry run's record shows what a replace would write, and the text a remove would cut off.
TEST_F(EndSteps, DryRunRecordsOfReplaceAndRemove) {
  desc().bytes = "old text\r\n" + kOld + "\x1a";
  ASSERT_EQ(Run({"--dry-run", "--replace"}), 0);
  EXPECT_EQ(host.output, "17 17 /area/FILE_ID.DIZ\n" + kText + "\x1a\n");
  host.output.clear();
  ASSERT_EQ(Run({"--dry-run", "--remove"}), 0);
  EXPECT_EQ(host.output, "17 14 /area/FILE_ID.DIZ\n" + kOld + "\n");
  EXPECT_EQ(desc().bytes, "old text\r\n" + kOld + "\x1a");
  EXPECT_EQ(desc().writeCalls + desc().truncateCalls + desc().setTimeCalls, 0);
  // Nothing to replace or remove: no record.
  desc().bytes = "old text\r\n" + kText;
  host.output.clear();
  ASSERT_EQ(Run({"--dry-run", "--replace"}), 0);
  desc().bytes = "old text\r\n";
  ASSERT_EQ(Run({"--dry-run", "--remove"}), 0);
  EXPECT_EQ(host.output, "");
}

// Over a collection, the counts on a terminal name what was replaced and removed.
TEST_F(EndSteps, TheCountsNameWhatWasReplacedOrRemoved) {
  host.files.erase(kDesc);
  for (const char* dir : {"/area/a/", "/area/b/", "/area/c/"}) {
    host.files[std::string(dir) + "FILE_ID.DIZ"] = ScriptedFile{};
    host.files[std::string(dir) + "FILE_ID.DIZ"].modified = kDescTime;
  }
  host.files["/area/a/FILE_ID.DIZ"].bytes = "a\r\n" + kOld;
  host.files["/area/b/FILE_ID.DIZ"].bytes = "b\r\n" + kText;
  host.files["/area/c/FILE_ID.DIZ"].bytes = "c\r\n";
  host.columns = 200;
  ASSERT_EQ(Run({"-r", "--replace"}), 0);
  const auto summary = [&] { return host.error.substr(host.error.rfind('\r') + 1); };
  EXPECT_EQ(summary(),
            "veskar: 4 directories: 1 appended, 1 replaced, 1 already there, 0 failed, 1 without "
            "a description\n");
  host.error.clear();
  ASSERT_EQ(Run({"-r", "--remove"}), 0);
  EXPECT_EQ(summary(),
            "veskar: 4 directories: 0 appended, 3 removed, 0 already there, 0 failed, 1 without a "
            "description\n");
  host.error.clear();
  ASSERT_EQ(Run({"-r", "--remove"}), 0);
  EXPECT_EQ(summary(),
            "veskar: 4 directories: 0 appended, 3 with nothing to remove, 0 already there, 0 "
            "failed, 1 without a description\n");
}

}  // namespace
}  // namespace veskar::test
