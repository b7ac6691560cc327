// What only a POSIX host lets the directory argument be: names no shell would type without
// quotes, the area named in a roundabout way, and arguments that name no directory at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <string>

#include "support/area.h"
#include "support/area_fixture.h"
#include "support/case_name.h"
#include "support/program.h"

namespace veskar::test {
namespace {

using test::PrintTo;

// Directory names no shell would type without quotes, given as the argument.
class DirectoryName : public InputFault, public ::testing::WithParamInterface<std::string> {};

TEST_P(DirectoryName, IsUsedAsItIs) {
  const std::string dir = area / GetParam();
  MakeDir(dir);
  MakeArea(dir, {Description()});
  veskar.SetTemplate("&D &F");
  const RunResult run = veskar.Run({dir, "-"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(StateOf(dir + "/FILE_ID.DIZ"), Appended("99-08-15 1"));
  EXPECT_EQ(StateOf(Desc()), Appended(""));
}

INSTANTIATE_TEST_SUITE_P(Names, DirectoryName,
                         ::testing::Values("with blanks", "new\nline", "tab\there",
                                           "\xff\xfe not utf-8 \xc3", "*?[wild]", "-dash",
                                           "trailing blank ", "back\\slash", ".hidden",
                                           std::string(255, 'n')),
                         [](const auto& info) {
                           std::string n = "n";
                           n += std::to_string(info.index);
                           for (char c : info.param.substr(0, 20)) {
                             n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return n;
                         });

// Arguments that name the area in a roundabout way, or name no directory at all.
struct ArgumentCase {
  const char* name;
  std::function<std::string(const std::string& area)> argument;
  int exitCode;
};

class DirectoryArgument : public InputFault, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(DirectoryArgument, FindsTheAreaOrStopsQuietly) {
  veskar.SetTemplate("+");
  const std::string argument = GetParam().argument(area.path());
  const RunResult run = veskar.Run({argument});
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(StateOf(Desc()), Appended(GetParam().exitCode == 0 ? "+" : ""));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, DirectoryArgument,
    ::testing::Values(
        ArgumentCase{"DoubleSeparator", [](const std::string& a) { return a + "//"; }, 0},
        ArgumentCase{"DotAtTheEnd", [](const std::string& a) { return a + "/."; }, 0},
        ArgumentCase{"UpAndBack",
                     [](const std::string& a) { return a + "/../" + a.substr(a.rfind('/') + 1); },
                     0},
        ArgumentCase{"LinkToTheArea",
                     [](const std::string& a) {
                       // Inside the area, so that it goes with it.
                       symlink(a.c_str(), (a + "/self").c_str());
                       return a + "/self";
                     },
                     0},
        ArgumentCase{"ThroughAFile", [](const std::string& a) { return a + "/FILE_ID.DIZ/x"; }, 1},
        ArgumentCase{"AFifo",
                     [](const std::string& a) {
                       mkfifo((a + "/pipe").c_str(), 0644);
                       return a + "/pipe";
                     },
                     1},
        ArgumentCase{"ADevice", [](const std::string&) { return std::string("/dev/zero"); }, 1},
        ArgumentCase{"LongerThanPathMax",
                     [](const std::string& a) {
                       std::string p = a;
                       while (p.size() < 5000) p += "/.";
                       return p;
                     },
                     0}),
    CaseName());

}  // namespace
}  // namespace veskar::test
