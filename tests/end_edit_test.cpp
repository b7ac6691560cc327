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

}  // namespace
}  // namespace veskar
