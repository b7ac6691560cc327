// The edit a run makes at a description's end when it looks there first: the text on a line of
// its own and before the end-of-file marks, only the marks cut, nothing where nothing changes.
#include "update/end_edit.h"

#include <gtest/gtest.h>

#include <string>

namespace veskar {
namespace {

const std::string kText = "Added 99-08-15\r\n";

// The description after the edit, checking that the edit cuts no more than the tail holds.
std::string Edited(const std::string& description, const EndRule& rule,
                   const std::string& text = kText) {
  const std::size_t length = std::min(description.size(), kEndTailLength);
  const std::string_view tail = std::string_view(description).substr(description.size() - length);
  const EndEdit edit = PlanEndEdit(tail, length == description.size(), text, rule);
  if (!edit.changes) {
    EXPECT_EQ(edit.cut, 0u);
    EXPECT_EQ(edit.write, "");
    return description;
  }
  EXPECT_LE(edit.cut, tail.size());
  return description.substr(0, description.size() - edit.cut) + edit.write;
}

struct EditCase {
  std::string description;
  std::string edited;
  std::size_t cut;  // of the description's bytes, only what the text goes before
};

TEST(PlanEndEdit, OwnLineSuppliesTheLineEndAndGoesBeforeTheMarks) {
  const EndRule ownLine{EndMode::kAppend, true};
  const EditCase cases[] = {
      {"UTILPAK\r\n", "UTILPAK\r\n" + kText, 0},
      {"UTILPAK", "UTILPAK\r\n" + kText, 0},
      {"UTILPAK\ntools", "UTILPAK\ntools\n" + kText, 0},
      {"UTILPAK\r", "UTILPAK\r\n" + kText, 0},
      {"UTILPAK\r\n\x1a", "UTILPAK\r\n" + kText + "\x1a", 1},
      {"UTILPAK\x1a\x1a", "UTILPAK\r\n" + kText + "\x1a\x1a", 2},
      {"", kText, 0},
      {"\x1a", kText + "\x1a", 1},
  };
  for (const EditCase& c : cases) {
    EXPECT_EQ(Edited(c.description, ownLine), c.edited) << c.description;
    const EndEdit edit = PlanEndEdit(c.description, true, kText, ownLine);
    EXPECT_EQ(edit.cut, c.cut) << c.description;
  }
  // Without it, the text goes at the very end, as the classic run puts it.
  EXPECT_EQ(Edited("UTILPAK\x1a", EndRule{}), "UTILPAK\x1a" + kText);
  EXPECT_EQ(PlanEndEdit("UTILPAK\x1a", true, kText, EndRule{}).cut, 0u);
}

// Once: a description that ends with the text, at the very end or before its marks, gets
// nothing; one that ends otherwise gets it on its own line.
TEST(PlanEndEdit, OnceFindsTheTextAtTheEndOrBeforeTheMarks) {
  const EndRule once{EndMode::kOnce, true};
  for (const std::string& there :
       {"desc\r\n" + kText, "desc\r\n" + kText + "\x1a", "desc\x1a" + kText, kText}) {
    EXPECT_FALSE(PlanEndEdit(there, true, kText, once).changes) << there;
  }
  EXPECT_EQ(Edited("desc\r\n" + kText + "more", once), "desc\r\n" + kText + "more\r\n" + kText);
  EXPECT_EQ(Edited("desc\x1a", once), "desc\r\n" + kText + "\x1a");
  // Without ownLine, only the very end counts, as the classic --once has it.
  EXPECT_TRUE(PlanEndEdit("desc\r\n" + kText + "\x1a", true, kText, {EndMode::kOnce}).changes);
}

TEST(PlanEndEdit, AnEmptyTextChangesNothingNotEvenALineEnd) {
  for (const char* description : {"desc", "desc\x1a", ""}) {
    EXPECT_FALSE(PlanEndEdit(description, true, "", {EndMode::kAppend, true}).changes);
  }
}

// Of a long description only its last kEndTailLength bytes are given: the line end is the
// last one among them, and a tail of marks alone gets a line end rather than a glued text.
TEST(PlanEndEdit, OfALongDescriptionOnlyTheTail) {
  const EndRule ownLine{EndMode::kAppend, true};
  const std::string lf = std::string(5000, 'x') + "\n" + std::string(100, 'y');
  EXPECT_EQ(Edited(lf, ownLine), lf + "\n" + kText);
  const std::string marks = "x" + std::string(kEndTailLength, '\x1a');
  EXPECT_EQ(Edited(marks, ownLine), "x\r\n" + kText + std::string(kEndTailLength, '\x1a'));
}

const std::string kStampTemplate = "Added &D, &F files\r\n";
const std::string kStamp = "Added 99-08-15, 2 files\r\n";  // this run's
const std::string kOld = "Added 99/08/14, 1 files\r\n";    // an earlier run's, another separator

struct MatchedCase {
  std::string description;
  std::string replaced;     // after --replace
  std::string replacedOwn;  // after --replace --newline
  std::size_t cut;          // of the description's bytes, by --replace
};

// A text the template could have made, at the very end or before the marks, gives way to this
// run's, in its place: only it is cut, and the marks after it stay after the new one. With
// --newline the new one starts on a line of its own in the description without the old one.
TEST(PlanEndEdit, ReplaceTakesTheOldTextsPlace) {
  const StampMatcher matcher(kStampTemplate);
  const EndRule replace{EndMode::kReplace, false, &matcher};
  const EndRule replaceOwn{EndMode::kReplace, true, &matcher};
  const MatchedCase cases[] = {
      {"desc\r\n" + kOld, "desc\r\n" + kStamp, "desc\r\n" + kStamp, kOld.size()},
      {"desc\r\nAdded 990814, 1 files\r\n", "desc\r\n" + kStamp, "desc\r\n" + kStamp, 23},
      {"desc\r\n" + kOld + "\x1a", "desc\r\n" + kStamp + "\x1a", "desc\r\n" + kStamp + "\x1a",
       kOld.size() + 1},
      // Glued to the last line, or after a mark, by a run without --newline.
      {"desc" + kOld, "desc" + kStamp, "desc\r\n" + kStamp, kOld.size()},
      {"desc\x1a" + kOld, "desc\x1a" + kStamp, "desc\r\n" + kStamp + "\x1a", kOld.size()},
      // Only the last of two; a description that is nothing but a text.
      {"desc\r\n" + kOld + kOld, "desc\r\n" + kOld + kStamp, "desc\r\n" + kOld + kStamp,
       kOld.size()},
      {kOld, kStamp, kStamp, kOld.size()},
      // No such text at the end: the text is appended, as without --replace.
      {"desc\r\n", "desc\r\n" + kStamp, "desc\r\n" + kStamp, 0},
      {"desc\r\n" + kOld + "more", "desc\r\n" + kOld + "more" + kStamp,
       "desc\r\n" + kOld + "more\r\n" + kStamp, 0},
      {"desc\r\nAdded 99-08-15, 2 files", "desc\r\nAdded 99-08-15, 2 files" + kStamp,
       "desc\r\nAdded 99-08-15, 2 files\r\n" + kStamp, 0},
  };
  for (const MatchedCase& c : cases) {
    EXPECT_EQ(Edited(c.description, replace, kStamp), c.replaced) << c.description;
    EXPECT_EQ(Edited(c.description, replaceOwn, kStamp), c.replacedOwn) << c.description;
    EXPECT_EQ(PlanEndEdit(c.description, true, kStamp, replace).cut, c.cut) << c.description;
  }
  // The text there already: nothing changes, with --newline or without.
  for (const std::string& there : {"desc\r\n" + kStamp, "desc\r\n" + kStamp + "\x1a", kStamp}) {
    EXPECT_FALSE(PlanEndEdit(there, true, kStamp, replace).changes) << there;
    EXPECT_FALSE(PlanEndEdit(there, true, kStamp, replaceOwn).changes) << there;
  }
  EXPECT_EQ(PlanEndEdit("desc\r\n" + kOld, true, kStamp, replace).found, kOld);
}

TEST(PlanEndEdit, RemoveCutsTheTextOffAndKeepsTheMarks) {
  const StampMatcher matcher(kStampTemplate);
  for (const bool ownLine : {false, true}) {
    const EndRule remove{EndMode::kRemove, ownLine, &matcher};
    EXPECT_EQ(Edited("desc\r\n" + kOld, remove, kStamp), "desc\r\n");
    EXPECT_EQ(Edited("desc\r\n" + kOld + "\x1a\x1a", remove, kStamp), "desc\r\n\x1a\x1a");
    EXPECT_EQ(Edited("desc\x1a" + kOld, remove, kStamp), "desc\x1a");
    EXPECT_EQ(Edited(kOld, remove, kStamp), "");
    const EndEdit edit = PlanEndEdit("desc\r\n" + kOld + "\x1a", true, kStamp, remove);
    EXPECT_EQ(edit.found, kOld);
    EXPECT_EQ(edit.cut, kOld.size() + 1);
    // Nothing the template could have made at the end: nothing changes.
    EXPECT_FALSE(PlanEndEdit("desc\r\n", true, kStamp, remove).changes);
    EXPECT_FALSE(PlanEndEdit("desc\r\n" + kOld + "more", true, kStamp, remove).changes);
    EXPECT_FALSE(PlanEndEdit("", true, kStamp, remove).changes);
  }
}

// A text cut at 255 bytes by the run that made it is found as one, and replaced whole.
TEST(PlanEndEdit, ATextCutAt255BytesIsReplacedWhole) {
  const std::string lead(250, 'a');
  const StampMatcher matcher(lead + "&D&W\r\n");
  const EndRule replace{EndMode::kReplace, true, &matcher};
  const std::string longDescription = std::string(2000, 'x') + "\r\n" + lead + "98/01";
  EXPECT_EQ(Edited(longDescription, replace, lead + "99-08"),
            std::string(2000, 'x') + "\r\n" + lead + "99-08");
}

}  // namespace
}  // namespace veskar
