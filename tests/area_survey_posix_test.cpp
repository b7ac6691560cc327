// Names only a POSIX host lets an area hold: odd file names are files like any other, and
// names that only look like the description are not it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/area_fixture.h"
#include "support/program.h"

namespace veskar::test {
namespace {

// Odd file names in the area are files like any other: counted, dated, and an info file.
TEST_F(InputFault, OddFileNamesAreCountedAndDated) {
  const std::string longInfo = std::string(251, 'i') + ".nfo";  // 255 bytes
  MakeArea(area.path(), {{longInfo, UtcSeconds(1996, 3, 1)},
                         {"with blank.zip", UtcSeconds(1997, 1, 1)},
                         {"new\nline.zip", UtcSeconds(1984, 2, 29)},
                         {"\xff\xfe.zip", UtcSeconds(2001, 9, 9)},
                         {std::string(255, 'z'), UtcSeconds(1998, 1, 1)},
                         {"FILE_ID.DIZ ", UtcSeconds(1990, 1, 1)}});
  veskar.SetTemplate("&F &N &O &W");
  const RunResult run = veskar.Run({area.path(), "-"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(StateOf(Desc()), Appended("7 96-03-01 84-02-29 101-09-09"));
  EXPECT_EQ(ReadFile(area / "FILE_ID.DIZ "), "x");
}

// Names that only look like the description file are not it: the run stops, nothing changes
// and nothing is created.
TEST_F(InputFault, NamesLikeTheDescriptionAreNotIt) {
  ASSERT_EQ(unlink(Desc().c_str()), 0);
  const std::vector<std::string> nearMisses{
      "FILE_ID.DIZ ", " FILE_ID.DIZ",        "FILE_ID.DIZ\n",      "FILE_ID.DIZ.", "FILE_ID.DI",
      "FILE_ID.DIZZ", "FILE_ID\xc4\xb0.DIZ", "F\xc4\xb0LE_ID.DIZ", "FILE-ID.DIZ",  "FILE_ID"};
  for (const std::string& name : nearMisses) MakeArea(area.path(), {{name, kDescTime}});
  veskar.SetTemplate("+");
  const RunResult run = veskar.Run({area.path()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  for (const std::string& name : nearMisses) {
    EXPECT_EQ(StateOf(area / name), (FileState{"x", kDescTime})) << name;
  }
  EXPECT_EQ(DirectoryOrder(area.path()).size(), nearMisses.size());
}

}  // namespace
}  // namespace veskar::test
