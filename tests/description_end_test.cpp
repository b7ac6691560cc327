// The options that look at the description's end first, run by the built program on real
// areas: --newline puts the text on a line of its own and before a final ^Z; --replace puts it
// in the place of a text the template could have made, --remove cuts such a text off. The date
// is put back every time, and a run that changes nothing writes nothing.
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
// Texts earlier runs made: with other separators, dates and counts.
const std::string kSlashes = "Added 99/08/14, 3 files\r\n";
const std::string kNoSeparator = "Added 990701, 12 files\r\n";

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

INSTANTIATE_TEST_SUITE_P(
    Replace, DescriptionEnd,
    ::testing::Values(
        EndCase{"OtherSeparator", "UTILPAK\r\n" + kSlashes, {"--replace"}, "UTILPAK\r\n" + kText},
        EndCase{"NoSeparator", "UTILPAK\r\n" + kNoSeparator, {"--replace"}, "UTILPAK\r\n" + kText},
        EndCase{"BeforeTheMark",
                "UTILPAK\r\n" + kSlashes + "\x1a",
                {"--replace"},
                "UTILPAK\r\n" + kText + "\x1a"},
        EndCase{"GluedBecomesItsOwnLine",
                "UTILPAK" + kSlashes,
                {"--replace", "--newline"},
                "UTILPAK\r\n" + kText},
        EndCase{"AfterTheMarkGoesBeforeIt",
                "UTILPAK\r\n\x1a" + kSlashes,
                {"--replace", "--newline"},
                "UTILPAK\r\n" + kText + "\x1a"},
        EndCase{"OnlyTheLastOfTwo",
                "UTILPAK\r\n" + kNoSeparator + kSlashes,
                {"--replace"},
                "UTILPAK\r\n" + kNoSeparator + kText},
        EndCase{"TheSameTextStays", "UTILPAK\r\n" + kText, {"--replace"}, "UTILPAK\r\n" + kText},
        EndCase{"NoneThereIsAppended", "UTILPAK\r\n", {"--replace"}, "UTILPAK\r\n" + kText},
        EndCase{"ChangedByHandIsNoneOfItsTexts",
                "UTILPAK\r\nAdded by hand\r\n",
                {"--replace", "--newline"},
                "UTILPAK\r\nAdded by hand\r\n" + kText}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Remove, DescriptionEnd,
    ::testing::Values(EndCase{"CutOff", "UTILPAK\r\n" + kSlashes, {"--remove"}, "UTILPAK\r\n"},
                      EndCase{"TheMarkStays",
                              "UTILPAK\r\n" + kNoSeparator + "\x1a",
                              {"--remove"},
                              "UTILPAK\r\n\x1a"},
                      EndCase{"NoneThere", "UTILPAK\r\n", {"--remove"}, "UTILPAK\r\n"},
                      EndCase{"OnlyTheLast",
                              "UTILPAK\r\n" + kSlashes + kText,
                              {"--remove"},
                              "UTILPAK\r\n" + kSlashes}),
    CaseName());

// A dry run changes nothing and shows what a replace would write, or what a remove would cut.
TEST(DescriptionEndDryRun, RecordsWhatWouldBeWrittenOrCutOff) {
  Installation veskar;
  veskar.SetTemplate(kTemplate);
  TempDir area;
  MakeArea(area.path(), {Description("UTILPAK\r\n" + kSlashes + "\x1a")});
  const std::string desc = HostPath(area / "FILE_ID.DIZ");
  const std::string lineEnd = kWindowsProgram ? "\r\n" : "\n";
  const auto record = [&](const std::string& text) {
    return std::to_string(desc.size()) + " " + std::to_string(text.size()) + " " + desc + lineEnd +
           text + lineEnd;
  };
  EXPECT_EQ(veskar.Run({"--dry-run", "--replace", HostPath(area.path()), "-"}).out,
            record(kText + "\x1a"));
  EXPECT_EQ(veskar.Run({"--dry-run", "--remove", HostPath(area.path()), "-"}).out,
            record(kSlashes));
  EXPECT_EQ(StateOf(area / "FILE_ID.DIZ"),
            (FileState{"UTILPAK\r\n" + kSlashes + "\x1a", kDescTime}));
}

// The template changes: a --replace with the new one knows nothing of the old one's text and adds
// a second. Removed first with the old template, the old text leaves no trace, and the new
// template's --replace keeps one text from then on.
TEST(DescriptionEndTemplateChange, RemoveWithTheOldThenReplaceWithTheNewLeavesOneText) {
  Installation veskar;
  TempDir area;
  MakeArea(area.path(), {Description("UTILPAK\r\ntools")});
  const std::vector<std::string> nightly{"--replace", "--newline", HostPath(area.path()), "-"};
  const std::string desc = area / "FILE_ID.DIZ";
  veskar.SetTemplate("Added &D\r\n");
  ASSERT_EQ(veskar.Run(nightly).exitCode, 0);
  ASSERT_EQ(veskar.Run(nightly).exitCode, 0);
  ASSERT_EQ(StateOf(desc), (FileState{"UTILPAK\r\ntools\r\nAdded 99-08-15\r\n", kDescTime}));

  // Switched without a remove: two texts.
  veskar.SetTemplate("[&D] &F files\r\n");
  ASSERT_EQ(veskar.Run(nightly).exitCode, 0);
  EXPECT_EQ(StateOf(desc).bytes, "UTILPAK\r\ntools\r\nAdded 99-08-15\r\n[99-08-15] 1 files\r\n");
  // The new one's text taken off with it, and the old one's with the old template.
  ASSERT_EQ(veskar.Run({"--remove", HostPath(area.path())}).exitCode, 0);
  veskar.SetTemplate("Added &D\r\n");
  ASSERT_EQ(veskar.Run({"--remove", HostPath(area.path())}).exitCode, 0);
  ASSERT_EQ(StateOf(desc), (FileState{"UTILPAK\r\ntools\r\n", kDescTime}));

  // The way to switch: remove with the old template, then replace with the new, every night.
  ASSERT_EQ(veskar.Run(nightly).exitCode, 0);
  ASSERT_EQ(veskar.Run({"--remove", HostPath(area.path()), "-"}).exitCode, 0);
  veskar.SetTemplate("[&D] &F files\r\n");
  for (int night = 0; night < 2; ++night) ASSERT_EQ(veskar.Run(nightly).exitCode, 0);
  EXPECT_EQ(StateOf(desc), (FileState{"UTILPAK\r\ntools\r\n[99-08-15] 1 files\r\n", kDescTime}));
}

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

// Nights of --recursive --replace --newline: each area keeps one text, its current one, through
// uploads; an area that did not change is not written to.
TEST(DescriptionEndCollection, ReplaceNightsKeepOneCurrentTextPerArea) {
  Installation veskar;
  veskar.SetTemplate(kTemplate);
  TempDir root;
  for (const char* name : {"a", "b"}) {
    MakeDir(root / name);
    MakeArea(root / name, {Description("UTILPAK\x1a")});
  }
  const std::vector<std::string> args{"--recursive", "--replace", "--newline",
                                      HostPath(root.path()), "-"};
  ASSERT_EQ(veskar.Run(args).exitCode, 0);
  MakeArea(root / "b", {{"NEW.ZIP", UtcSeconds(2001, 9, 1, 12)}});
  ASSERT_EQ(veskar.Run(args).exitCode, 0);
  ASSERT_EQ(veskar.Run(args).exitCode, 0);
  EXPECT_EQ(StateOf(root / "a/FILE_ID.DIZ"),
            (FileState{"UTILPAK\r\n" + kText + "\x1a", kDescTime}));
  EXPECT_EQ(StateOf(root / "b/FILE_ID.DIZ"),
            (FileState{"UTILPAK\r\nAdded 99-08-15, 2 files\r\n\x1a", kDescTime}));
}

}  // namespace
}  // namespace veskar::test
