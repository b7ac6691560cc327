// The survey of the area as a run's text shows it: the first info file in the directory's
// order, the exact name of two descriptions differing only in letter case, the count past what 16
// bits hold, and the oldest and newest of a hundred thousand files wherever they lie. (Names
// only a POSIX host has: area_survey_posix_test.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/area_fixture.h"
#include "support/program.h"

namespace veskar::test {
namespace {

TEST_F(EndToEnd, FirstInfoFileInDirectoryOrderGivesTheInfoDate) {
  veskar.SetTemplate("&N");
  const std::vector<AreaFile> infos{{"A.NFO", UtcSeconds(1996, 1, 1)},
                                    {"B.NFO", UtcSeconds(1997, 2, 2)},
                                    {"C.NFO", UtcSeconds(1998, 3, 3)}};
  MakeArea(area.path(), infos);
  std::string expected;
  for (const std::string& name : DirectoryOrder(area.path())) {
    if (name == "A.NFO") expected = "960101";
    if (name == "B.NFO") expected = "970202";
    if (name == "C.NFO") expected = "980303";
    if (!expected.empty()) break;
  }
  const std::string before = ReadFile(Desc());
  ASSERT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  EXPECT_EQ(ReadFile(Desc()), before + expected);
}

// Of names that differ only in letter case, the exact name "FILE_ID.DIZ" is the description
// wherever the directory lists it; without it, the first other spelling in directory order.
TEST_F(EndToEnd, OfNamesDifferingOnlyInCaseTheExactNameOrElseTheFirstIsUsed) {
  veskar.SetTemplate("+&D");
  MakeArea(area.path(), {{"file_id.diz", UtcSeconds(1995, 5, 5), "lower\r\n"}});
  const FileState lowerBefore = StateOf(area / "file_id.diz");
  ASSERT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  EXPECT_EQ(StateOf(Desc()), Appended("+990815"));
  EXPECT_EQ(StateOf(area / "file_id.diz"), lowerBefore);

  ASSERT_EQ(std::remove(Desc().c_str()), 0);
  MakeArea(area.path(), {{"File_Id.Diz", UtcSeconds(1996, 6, 6), "mixed\r\n"}});
  std::string first;
  for (const std::string& name : DirectoryOrder(area.path())) {
    if (name == "file_id.diz" || name == "File_Id.Diz") {
      first = name;
      break;
    }
  }
  const std::string second = first == "file_id.diz" ? "File_Id.Diz" : "file_id.diz";
  const FileState firstBefore = StateOf(area / first);
  const FileState secondBefore = StateOf(area / second);
  const std::string date = first == "file_id.diz" ? "950505" : "960606";
  ASSERT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  EXPECT_EQ(StateOf(area / first),
            (FileState{firstBefore.bytes + "+" + date, firstBefore.modified}));
  EXPECT_EQ(StateOf(area / second), secondBefore);
}

TEST_F(EndToEnd, CountsPast32767Files) {
  veskar.SetTemplate("&F");
  for (int i = 0; i < 40000; ++i) {
    std::string name = "F";
    name += std::to_string(i);  // not "F" + ...: g++ 12 warns wrongly (-Wrestrict) on that
    WriteFile(area / name, "");
  }
  const std::string before = ReadFile(Desc());
  ASSERT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  EXPECT_EQ(ReadFile(Desc()), before + "40001");
}

// A hundred thousand files: every one counted, the oldest and newest found wherever they lie.
TEST_F(InputFault, HundredThousandFiles) {
  constexpr int kFiles = 100000;
  const HostTime usual{UtcSeconds(1999, 1, 1), 0};
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "F";
    name += std::to_string(i);
    WriteFile(area / name, "");
    SetModified(area / name, usual);
  }
  SetModified(area / "F61803", HostTime{UtcSeconds(1985, 5, 5), 0});
  SetModified(area / "F31415", HostTime{UtcSeconds(2005, 6, 6), 0});
  veskar.SetTemplate("&F &O &W");
  const RunResult run = veskar.Run({area.path(), "-"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(StateOf(Desc()), Appended("100001 85-05-05 105-06-06"));
}

}  // namespace
}  // namespace veskar::test
