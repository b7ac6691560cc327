// The order of the append's steps around the file: the turn is waited for while signals still
// act, others are let in again as soon as the time is back, and a description another program
// is writing is left alone.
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
    host.files[kDesc].stamp = 0x270F7000;  // 1999-08-15 14:00
    host.files["/prog/VESKAR.CTL"].bytes = "Added &D\r\n";
  }
  int Run() { return RunVeskar(host, {"/area/", "-"}); }
  ScriptedFile& desc() { return host.files[kDesc]; }

  ScriptedHost host;
};

TEST_F(AppendOrder, TurnBeforeTheHoldAndOthersLetInBeforeTheClose) {
  ASSERT_EQ(Run(), 0);
  // The first "time" asks whether the date can be put back at all, before the first byte.
  EXPECT_EQ(host.steps, (std::vector<std::string>{"turn", "hold", "open", "time", "write", "time",
                                                  "end exclusive", "close", "release"}));
  EXPECT_TRUE(desc().heldOpen) << "opened through the survey's hold on it";
  EXPECT_EQ(desc().bytes, "old text\r\nAdded 99-08-15\r\n");
}

TEST_F(AppendOrder, DescriptionAnotherProgramIsWritingEndsTheRunWith032) {
  desc().openError = kSharingViolation;
  EXPECT_EQ(Run(), 32);
  EXPECT_EQ(host.output, "Runtime error 032 at 0002:0010.\r\n");
  EXPECT_EQ(desc().bytes, "old text\r\n");
  EXPECT_EQ(desc().modified, kDescTime);
  EXPECT_EQ(desc().writeCalls, 0);
  EXPECT_EQ(host.steps, (std::vector<std::string>{"turn", "hold", "open", "release"}));
}

TEST_F(AppendOrder, RunThatStopsBeforeTheAppendTakesNoTurn) {
  host.files.erase("/prog/VESKAR.CTL");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(host.steps, std::vector<std::string>{});
}

}  // namespace
}  // namespace veskar::test
