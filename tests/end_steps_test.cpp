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
                                "flush", "time", "end exclusive", "close"}));
  EXPECT_EQ(desc().opened, std::vector<DescriptionAccess>{DescriptionAccess::kAppendAndRead});
}

TEST_F(EndSteps, NothingToCutIsAnAppend) {
  desc().bytes = "old text";
  ASSERT_EQ(Run({"--newline"}), 0);
  EXPECT_EQ(desc().bytes, "old text\r\n" + kText);
  EXPECT_EQ(desc().truncateCalls, 0);
  EXPECT_EQ(FileSteps(), (Steps{"open", "size", "seek", "read", "time", "size", "seek", "write",
                                "flush", "time", "end exclusive", "close"}));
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

}  // namespace
}  // namespace veskar::test
