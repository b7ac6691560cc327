// The order of the run's steps around the directory and the file: a run that changes the area
// takes its exclusive lock before the listing, while signals still act, and keeps it until the
// time is back and the file closed; a run that writes nothing lists under the shared lock; a
// description another program is writing is left alone.
#include <gtest/gtest.h>

#include "run/run_sequence.h"
#include "support/description.h"
#include "support/scripted_host.h"

namespace veskar::test {
namespace {

const std::string kDesc = "/area/FILE_ID.DIZ";

class AppendOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    host.files[kDesc].bytes = "old text\r\n";
    host.files[kDesc].modified = kDescTime;
    host.files["/prog/VESKAR.CTL"].bytes = "Added &D\r\n";
  }
  int Run() { return RunVeskar(host, {"/area/", "-"}); }
  ScriptedFile& desc() { return host.files[kDesc]; }

  ScriptedHost host;
};

TEST_F(AppendOrder, LockBeforeTheHoldAndTheTimeBackBeforeTheClose) {
  ASSERT_EQ(Run(), 0);
  // The first "time" asks whether the date can be put back at all, before the first byte.
  EXPECT_EQ(host.steps, (std::vector<std::string>{"lock exclusive", "list", "hold", "open", "time",
                                                  "size", "seek", "write", "flush", "time", "close",
                                                  "release", "unlock exclusive"}));
  EXPECT_TRUE(desc().openedThroughHandle) << "opened through the listing's handle on it";
  EXPECT_EQ(desc().bytes, "old text\r\nAdded 99-08-15\r\n");
}

TEST_F(AppendOrder, DescriptionAnotherProgramIsWritingEndsTheRunWith032) {
  desc().openError = kSharingViolation;
  EXPECT_EQ(Run(), 32);
  EXPECT_EQ(host.output, "Runtime error 032 at 0002:0010.\r\n");
  EXPECT_EQ(desc().bytes, "old text\r\n");
  EXPECT_EQ(desc().modified, kDescTime);
  EXPECT_EQ(desc().writeCalls, 0);
  EXPECT_EQ(host.steps, (std::vector<std::string>{"lock exclusive", "list", "hold", "open",
                                                  "release", "unlock exclusive"}));
}

TEST_F(AppendOrder, RunThatStopsBeforeTheAppendHoldsNoSignalAndLetsTheLockGo) {
  host.files.erase("/prog/VESKAR.CTL");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(host.steps, (std::vector<std::string>{"lock exclusive", "list", "unlock exclusive"}));
}

// A run that writes nothing takes no exclusive lock and holds no signal.
TEST_F(AppendOrder, DryRunListsUnderTheSharedLockAlone) {
  EXPECT_EQ(RunVeskar(host, {"--dry-run", "/area/", "-"}), 0);
  EXPECT_EQ(host.steps, (std::vector<std::string>{"lock shared", "list", "unlock shared", "open"}));
  EXPECT_EQ(desc().bytes, "old text\r\n");
}

}  // namespace
}  // namespace veskar::test
