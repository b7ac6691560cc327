// The options that look at the description's end first, run by the built program on real
// areas: --newline puts the text on a line of its own and before a final ^Z. The date is put
// back every time, and a run that changes nothing writes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/area.h"
#include "support/case_name.h"
#include "support/program.h"

namespace veskar::test {
namespace {

using test::PrintTo;

const std::string kTemplate = "Added &D, &F files\r\n";
const std::string kText = "Added 99-08-15, 1 files\r\n";

struct EndCase {
  const char* name;
  std::string description;
  std::vector<std::string> options;
  std::string after;  // the description after the run
};

class DescriptionEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(DescriptionEnd, EndsAsTheOptionsSayWithItsDateBack) {
  const EndCase& c = GetParam();
  Installation veskar;
  veskar.SetTemplate(kTemplate);
  TempDir area;
  MakeArea(area.path(), {Description(c.description)});
  std::vector<std::string> args = c.options;
  args.push_back(HostPath(area.path()));
  args.push_back("-");
  const RunResult run = veskar.Run(args);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(StateOf(area / "FILE_ID.DIZ"), (FileState{c.after, kDescTime}));
}

INSTANTIATE_TEST_SUITE_P(
    Newline, DescriptionEnd,
    ::testing::Values(
        // Without it, the text goes at the very end, glued or after the ^Z, as it always did.
        EndCase{"WithoutItGlued", "UTILPAK\r\ntools", {}, "UTILPAK\r\ntools" + kText},
        EndCase{"WithoutItAfterTheMark", "UTILPAK\r\n\x1a", {}, "UTILPAK\r\n\x1a" + kText},
        EndCase{
            "NoFinalLineEnd", "UTILPAK\r\ntools", {"--newline"}, "UTILPAK\r\ntools\r\n" + kText},
        EndCase{"NoFinalLineEndOfLf", "UTILPAK\ntools", {"--newline"}, "UTILPAK\ntools\n" + kText},
        EndCase{"NoLineEndAtAll", "UTILPAK", {"--newline"}, "UTILPAK\r\n" + kText},
        EndCase{"FinalLineEnd", "UTILPAK\r\n", {"--newline"}, "UTILPAK\r\n" + kText},
        EndCase{"EndMark", "UTILPAK\r\n\x1a", {"--newline"}, "UTILPAK\r\n" + kText + "\x1a"},
        EndCase{
            "EndMarkAfterNoLineEnd", "UTILPAK\x1a", {"--newline"}, "UTILPAK\r\n" + kText + "\x1a"},
        EndCase{"EmptyDescription", "", {"--newline"}, kText},
        // With --once: the text found before the mark is there already.
        EndCase{"OnceBeforeTheMark",
                "UTILPAK\r\n" + kText + "\x1a",
                {"--newline", "--once"},
                "UTILPAK\r\n" + kText + "\x1a"},
        EndCase{
            "OnceGluedTextIsThere", "UTILPAK" + kText, {"--newline", "--once"}, "UTILPAK" + kText}),
    CaseName());

// A nightly run over a collection: every description, whatever its end, gets its text on a line
// of its own, and with --once the next night adds nothing.
TEST(DescriptionEndCollection, NewlineNightsGiveEachAreaOneTextOnItsOwnLine) {
  Installation veskar;
  veskar.SetTemplate(kTemplate);
  TempDir root;
  const std::vector<std::pair<std::string, std::string>> areas = {
      {"a", "no final line end"}, {"b", "dos end\r\n\x1a"}, {"c", "unix\nlines"}};
  for (const auto& [name, bytes] : areas) {
    MakeDir(root / name);
    MakeArea(root / name, {Description(bytes)});
  }
  const std::vector<std::string> args{"--recursive", "--newline", "--once", HostPath(root.path()),
                                      "-"};
  for (int night = 0; night < 2; ++night) {
    const RunResult run = veskar.Run(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(StateOf(root / "a/FILE_ID.DIZ"),
            (FileState{"no final line end\r\n" + kText, kDescTime}));
  EXPECT_EQ(StateOf(root / "b/FILE_ID.DIZ"),
            (FileState{"dos end\r\n" + kText + "\x1a", kDescTime}));
  EXPECT_EQ(StateOf(root / "c/FILE_ID.DIZ"), (FileState{"unix\nlines\n" + kText, kDescTime}));
}

}  // namespace
}  // namespace veskar::test
