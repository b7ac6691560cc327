// The stages against faults a real disk seldom makes on demand, through a scripted host.
#include <gtest/gtest.h>

#include <algorithm>

#include "run/run_sequence.h"
#include "support/case_name.h"
#include "support/description.h"
#include "support/scripted_host.h"

namespace veskar::test {
namespace {

using test::PrintTo;

const std::string kDesc = "/area/FILE_ID.DIZ";
const std::string kTemplate = "/prog/VESKAR.CTL";

class Stages : public ::testing::Test {
 protected:
  void SetUp() override {
    host.files[kDesc].bytes = "old text\r\n";
    host.files[kDesc].modified = kDescTime;
    host.files[kTemplate].bytes = "Added &D\r\n";
  }
  // With its separator given, the directory is the same on every host.
  int Run() { return RunVeskar(host, {"/area/", "-"}); }
  ScriptedFile& desc() { return host.files[kDesc]; }
  ScriptedFile& templateFile() { return host.files[kTemplate]; }

  ScriptedHost host;
};

TEST_F(Stages, AppendsInOneWriteAndPutsTheTimeBack) {
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(desc().bytes, "old text\r\nAdded 99-08-15\r\n");
  EXPECT_EQ(desc().modified, kDescTime);
  EXPECT_EQ(desc().writeCalls, 1);
  EXPECT_TRUE(desc().closed);
  EXPECT_EQ(host.holds, 1);
  EXPECT_EQ(host.releases, 1);
  EXPECT_EQ(host.output, "");
}

TEST_F(Stages, ShortWritesAreContinuedUntilTheTextIsWhole) {
  desc().maxWrite = 3;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(desc().bytes, "old text\r\nAdded 99-08-15\r\n");
  EXPECT_EQ(desc().writeCalls, 6);
}

struct WriteFault {
  const char* name;
  std::size_t room;  // bytes stored before the fault
  DosError fault;
  int exitCode;
  std::string report;
};

class FailedWrite : public Stages, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(FailedWrite, LeavesTheFileExactlyAsItWas) {
  desc().writeRoom = GetParam().room;
  desc().fullError = GetParam().fault;
  EXPECT_EQ(Run(), GetParam().exitCode);
  EXPECT_EQ(desc().bytes, "old text\r\n");
  EXPECT_EQ(desc().modified, kDescTime);
  EXPECT_EQ(host.output, GetParam().report);
  // A cut to the same size would make the file look new: nothing stored, nothing cut.
  EXPECT_EQ(desc().truncateCalls, GetParam().room > 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedWrite,
    ::testing::Values(
        WriteFault{"FullAtOnce", 0, kDiskFull, 101, "Runtime error 101 at 0002:0040.\r\n"},
        WriteFault{"FullPartWay", 5, kDiskFull, 101, "Runtime error 101 at 0002:0040.\r\n"},
        WriteFault{"WriteFault", 5, 160, 160, "Runtime error 160 at 0002:0040.\r\n"},
        WriteFault{"WriteProtected", 0, 150, 150, "Runtime error 150 at 0002:0040.\r\n"}),
    CaseName());

TEST_F(Stages, WriteErrorThatShowsAtTheFlushIsCutBackLikeAFailedWrite) {
  desc().flushError = kDiskFull;
  EXPECT_EQ(Run(), 101);
  EXPECT_EQ(host.output, "Runtime error 101 at 0002:0040.\r\n");
  EXPECT_EQ(desc().bytes, "old text\r\n");
  EXPECT_EQ(desc().modified, kDescTime);
  EXPECT_EQ(desc().flushCalls, 1);
}

TEST_F(Stages, FlushComesAfterTheLastWriteAndBeforeTheClose) {
  desc().maxWrite = 4;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(desc().flushCalls, 1);
  EXPECT_EQ(desc().bytes, "old text\r\nAdded 99-08-15\r\n");
  // Four writes of at most four bytes, then the flush, before the time is put back and the file
  // closed: a write error the flush shows is still the write's, and the time is the last change.
  const auto& steps = host.steps;
  const auto flush = std::find(steps.begin(), steps.end(), "flush");
  ASSERT_NE(flush, steps.end());
  EXPECT_EQ(std::count(steps.begin(), flush, "write"), 4);
  EXPECT_EQ(std::count(flush, steps.end(), "write"), 0);
  EXPECT_EQ(std::vector<std::string>(flush, steps.end()),
            (std::vector<std::string>{"flush", "time", "close", "release", "unlock exclusive"}));
}

TEST_F(Stages, EmptyTextIsNeitherWrittenNorFlushed) {
  templateFile().bytes = "&x";
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(desc().writeCalls, 0);
  EXPECT_EQ(desc().flushCalls, 0);
  EXPECT_EQ(desc().bytes, "old text\r\n");
}

// Another writer appends right after our first bytes, then the disk is full: cutting back to the
// old size would take its line too, so the file stays as it is.
TEST_F(Stages, FailedWriteKeepsWhatAnotherWriterAppendedAfterIt) {
  desc().writeRoom = 5;
  desc().othersAppend = "upload\r\n";
  EXPECT_EQ(Run(), 101);
  EXPECT_EQ(desc().bytes, "old text\r\nAddedupload\r\n");
  EXPECT_EQ(desc().truncateCalls, 0);
}

TEST_F(Stages, WriteThatStoresNothingIsADiskFull) {
  desc().maxWrite = 0;
  EXPECT_EQ(Run(), 101);
  EXPECT_EQ(desc().bytes, "old text\r\n");
  EXPECT_EQ(desc().modified, kDescTime);
}

struct GuardedFault {
  const char* name;
  void (*inject)(ScriptedFile& desc, ScriptedFile& templateFile);
  int exitCode;
  std::string report;
};

class GuardedOperation : public Stages, public ::testing::WithParamInterface<GuardedFault> {};

TEST_P(GuardedOperation, FailureEndsTheRunWithItsNumberAndLocation) {
  GetParam().inject(desc(), templateFile());
  const int exitCode = Run();
  EXPECT_EQ(host.output, GetParam().report);
  EXPECT_EQ(exitCode, GetParam().exitCode);
  EXPECT_EQ(desc().bytes, "old text\r\n");
  EXPECT_EQ(desc().modified, kDescTime);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GuardedOperation,
    ::testing::Values(
        GuardedFault{"TemplateReadFault", [](ScriptedFile&, ScriptedFile& c) { c.readError = 161; },
                     161, "Runtime error 161 at 0001:0010.\r\n"},
        GuardedFault{"TemplateReadFaultPartWay",
                     [](ScriptedFile&, ScriptedFile& c) {
                       c.readError = 154;
                       c.readErrorAfter = 4;
                     },
                     154, "Runtime error 154 at 0001:0010.\r\n"},
        GuardedFault{"TemplateReadFaultOnCodeByte",
                     [](ScriptedFile&, ScriptedFile& c) {
                       c.readError = 161;
                       c.readErrorAfter = 7;  // "Added &" read, then the code byte fails
                     },
                     161, "Runtime error 161 at 0001:0020.\r\n"},
        GuardedFault{"TemplateCloseFault", [](ScriptedFile&, ScriptedFile& c) { c.closeError = 6; },
                     6, "Runtime error 006 at 0001:0030.\r\n"},
        GuardedFault{"DescriptionOpenFault",
                     [](ScriptedFile& d, ScriptedFile&) { d.openError = 4; }, 4,
                     "Runtime error 004 at 0002:0010.\r\n"},
        GuardedFault{"DescriptionSizeFault",
                     [](ScriptedFile& d, ScriptedFile&) { d.sizeError = 162; }, 162,
                     "Runtime error 162 at 0002:0020.\r\n"},
        GuardedFault{"DescriptionSeekFault",
                     [](ScriptedFile& d, ScriptedFile&) { d.seekError = 156; }, 156,
                     "Runtime error 156 at 0002:0030.\r\n"}),
    CaseName());

TEST_F(Stages, DescriptionCloseFaultIsReportedAfterTheStampIsBack) {
  desc().closeError = 160;
  EXPECT_EQ(Run(), 160);
  EXPECT_EQ(host.output, "Runtime error 160 at 0002:0050.\r\n");
  EXPECT_EQ(desc().modified, kDescTime);
}

TEST_F(Stages, TemplateThatCannotOpenGivesTheCannotFindReport) {
  templateFile().openError = 5;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(host.console,
            (std::vector<std::string>{" ", "Error! Can not find:  /prog/VESKAR.CTL"}));
  EXPECT_EQ(host.waitedMs, 2000);
  EXPECT_EQ(host.output, "");
  EXPECT_EQ(host.holds, 0);
}

TEST_F(Stages, ReadingGoesOnPastTheCapSoLaterFaultsAreFound) {
  templateFile().bytes = std::string(1000, 'x');
  templateFile().readError = 161;
  templateFile().readErrorAfter = 900;
  EXPECT_EQ(Run(), 161);
  EXPECT_EQ(desc().bytes, "old text\r\n");
}

TEST_F(Stages, DescriptionRemovedAfterTheSurveyIsNotCreated) {
  // The survey saw the file; by the append it is gone.
  desc().openError = kFileNotFound;
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(host.output, "Runtime error 002 at 0002:0010.\r\n");
}

// --help and --version answer on standard output; when that cannot be written, standard error
// says why and the exit code is 1. They open no description file.
struct AnswerCase {
  const char* name;
  std::vector<std::string> args;
  DosError outputError;
  int exitCode;
  std::string error;
};

class InfoAnswer : public Stages, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(InfoAnswer, FailsWhenItsTextCannotBeWritten) {
  host.outputError = GetParam().outputError;
  EXPECT_EQ(RunVeskar(host, GetParam().args), GetParam().exitCode);
  EXPECT_EQ(host.error, GetParam().error);
  EXPECT_EQ(host.output.empty(), GetParam().outputError != kNoError) << host.output;
  EXPECT_EQ(host.console, std::vector<std::string>{});
  EXPECT_EQ(desc().bytes, "old text\r\n");
  EXPECT_EQ(desc().writeCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, InfoAnswer,
    ::testing::Values(
        AnswerCase{"HelpWritten", {"--help"}, kNoError, 0, ""},
        AnswerCase{"VersionWritten", {"--version"}, kNoError, 0, ""},
        AnswerCase{
            "HelpOnAFullDisk", {"--help"}, kDiskFull, 1, "veskar: write error: disk full (101)\n"},
        AnswerCase{"VersionOnAFullDisk",
                   {"--version"},
                   kDiskFull,
                   1,
                   "veskar: write error: disk full (101)\n"},
        AnswerCase{
            "HelpWithOutputClosed", {"-h"}, 6, 1, "veskar: write error: invalid handle (6)\n"}),
    CaseName());

// The run's own endings stay: a run-time error report that cannot be written still ends the
// run with its error number, and a run that succeeds prints nothing to fail on.
TEST_F(Stages, LostOutputLeavesTheRunsOwnEndings) {
  host.outputError = kDiskFull;
  EXPECT_EQ(Run(), 0);
  templateFile().bytes = "";
  EXPECT_EQ(Run(), 100);
  EXPECT_EQ(host.error, "");
}

TEST_F(Stages, HelpNamesTheTemplateFileAsTheOpenFileResolvesIt) {
  const auto templateLine = [&] {
    host.output.clear();
    EXPECT_EQ(RunVeskar(host, {"--help"}), 0);
    // The line as far as the host's line end (CR LF on Windows).
    const std::size_t at = host.output.find("\nTemplate: ");
    return at == std::string::npos
               ? std::string()
               : host.output.substr(at + 1,
                                    host.output.find(host.conventions().lineEnd, at + 1) - at - 1);
  };
  templateFile().resolvedPath = "/etc/veskar/VESKAR.CTL";  // a link leads there
  EXPECT_EQ(templateLine(), "Template: /etc/veskar/VESKAR.CTL");
  EXPECT_TRUE(templateFile().closed);
  templateFile().resolvedPath = "";  // the host cannot tell: the name the run opens
  EXPECT_EQ(templateLine(), "Template: /prog/VESKAR.CTL");
  templateFile().openError = kAccessDenied;
  EXPECT_EQ(templateLine(), "Template: none; a run looks for /prog/VESKAR.CTL");
  EXPECT_EQ(desc().writeCalls, 0);
}

}  // namespace
}  // namespace veskar::test
