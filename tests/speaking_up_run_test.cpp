// Where the built program speaks up, on real directories: a collection with no description at
// all (an empty mount point) ends with a line on standard error and 1; --verbose names each area
// given its text on standard output and gives the counts on standard error off a terminal, and
// in a dry run leaves standard output to records a program can read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/collection.h"
#include "support/program.h"

namespace veskar::test {
namespace {

const std::string kLineEnd = kWindowsProgram ? "\r\n" : "\n";

TEST(SpeakingUpRun, ACollectionWithoutAnyDescriptionSaysSoAndEndsWith1) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir top;
  const std::string line = "veskar: " + HostDir(top.path()) + ": no FILE_ID.DIZ in any directory\n";
  RunResult run = veskar.Run({"--recursive", "--once", HostPath(top.path()), "-"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, line);
  EXPECT_EQ(run.out, "");

  // Areas without a description are no description either.
  MakeDir(top / "a");
  WriteFile(top / "a/README", "x");
  run = veskar.Run({"--recursive", HostPath(top.path()), "-"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, line);
  EXPECT_EQ(ReadFile(top / "a/README"), "x");
}

// The records of a dry run, read back as a program reads them: the lengths, then exactly that
// many bytes of path and of text, each followed by a line end.
struct Record {
  std::string path, text;
};
std::vector<Record> Records(const std::string& out) {
  std::vector<Record> records;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t pathSize = 0, textSize = 0;
    int used = 0;
    if (std::sscanf(out.c_str() + at, "%zu %zu %n", &pathSize, &textSize, &used) != 2) break;
    at += static_cast<std::size_t>(used);
    Record record{out.substr(at, pathSize), ""};
    at += pathSize + kLineEnd.size();
    record.text = out.substr(at, textSize);
    at += textSize + kLineEnd.size();
    records.push_back(record);
  }
  EXPECT_EQ(at, out.size()) << out;
  return records;
}

TEST(SpeakingUpRun, VerboseNamesEachAreaGivenItsTextAndGivesTheCounts) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  MakeSimpleAreas(root.path(), {"a", "b"});
  WriteFile(root / "b/FILE_ID.DIZ", "desc\r\nAdded 99-08-15\r\n");  // has it already
  SetModified(root / "b/FILE_ID.DIZ", kDescTime);
  MakeDir(root / "c");
  const std::string a = HostDir(root / "a") + "FILE_ID.DIZ";

  const std::vector<std::string> args = {"--recursive",         "--once", "-v", "--dry-run",
                                         HostPath(root.path()), "-"};
  RunResult run = veskar.Run(args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<Record> records = Records(run.out);
  ASSERT_EQ(records.size(), 1u) << run.out;
  EXPECT_EQ(records[0].path, a);
  EXPECT_EQ(records[0].text, "Added 99-08-15\r\n");
  EXPECT_EQ(run.err,
            "to append: " + a +
                "\nveskar: 4 directories: 1 to append, 1 already there, 0 failed, 2 without a "
                "description\n");
  EXPECT_EQ(ReadFile(root / "a/FILE_ID.DIZ"), "desc\r\n");

  run = veskar.Run({"--recursive", "--once", "--verbose", HostPath(root.path()), "-"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "appended: " + a + kLineEnd);
  EXPECT_EQ(run.err,
            "veskar: 4 directories: 1 appended, 1 already there, 0 failed, 2 without a "
            "description\n");
  EXPECT_EQ(StateOf(root / "a/FILE_ID.DIZ"),
            (FileState{"desc\r\nAdded 99-08-15\r\n", AtHostPrecision(kDescTime)}));
}

}  // namespace
}  // namespace veskar::test
