// Where a text goes to start on a line of its own: after a line end (the description's own,
// supplied when it has none at its end) and before trailing end-of-file marks.
#include "update/own_line.h"

#include <gtest/gtest.h>

namespace veskar {
namespace {

// The description after the text is added where the placement says.
std::string Added(const std::string& description, const std::string& text, bool wholeFile = true) {
  const std::size_t tail = std::min(description.size(), kOwnLineTailLength);
  const TextPlacement placement =
      PlaceOnOwnLine(std::string_view(description).substr(description.size() - tail), wholeFile);
  EXPECT_LE(placement.beforeEnd, tail);
  std::string added = description;
  added.insert(added.size() - placement.beforeEnd, std::string(placement.lineEnd) + text);
  return added;
}

TEST(PlaceOnOwnLine, TheTextStartsOnItsOwnLineBeforeTheEndMarks) {
  const struct {
    std::string description;
    std::string added;
  } cases[] = {
      {"UTILPAK\r\n", "UTILPAK\r\nT\r\n"},  // a line end already: nothing more
      {"UTILPAK\n", "UTILPAK\nT\r\n"},
      {"UTILPAK", "UTILPAK\r\nT\r\n"},                    // no line end anywhere: CR LF
      {"UTILPAK\r\ntools", "UTILPAK\r\ntools\r\nT\r\n"},  // its own line end
      {"UTILPAK\ntools", "UTILPAK\ntools\nT\r\n"},
      {"a\nb\r\nc", "a\nb\r\nc\r\nT\r\n"},  // the last line end it has
      {"a\r\nb\nc", "a\r\nb\nc\nT\r\n"},
      {"a\rb", "a\rb\r\nT\r\n"},                    // a CR alone moves no line on
      {"UTILPAK\r", "UTILPAK\r\nT\r\n"},            // a CR at the end gets its LF
      {"UTILPAK\r\n\x1a", "UTILPAK\r\nT\r\n\x1a"},  // before ^Z, which stays last
      {"UTILPAK\r\ntools\x1a", "UTILPAK\r\ntools\r\nT\r\n\x1a"},
      {"a\nb\x1a\x1a", "a\nb\nT\r\n\x1a\x1a"},  // before all the marks
      {"a\x1a"
       "b",
       "a\x1a"
       "b\r\nT\r\n"},  // a mark inside is text like any
      {"", "T\r\n"},   // an empty description: no blank line
      {"\x1a", "T\r\n\x1a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Added(c.description, "T\r\n"), c.added) << c.description;
}

// Of a long description only the tail is looked at; what lies before it is not known.
TEST(PlaceOnOwnLine, ATailIsNotTheWholeFile) {
  const std::string lines = std::string(300, 'x') + "\r\n" + std::string(200, 'y');
  EXPECT_EQ(Added(lines, "T", false), lines + "\r\nT");
  const std::string lfLines = std::string(300, 'x') + "\n" + std::string(200, 'y');
  EXPECT_EQ(Added(lfLines, "T", false), lfLines + "\nT");
  // An LF first in the tail: its CR, if any, is out of sight; the custom is supplied.
  const std::string lfFirst =
      std::string(300, 'x') + "\r\n" + std::string(kOwnLineTailLength - 1, 'y');
  EXPECT_EQ(Added(lfFirst, "T", false), lfFirst + "\r\nT");
  // A tail of marks only: a blank line rather than a glued one.
  const std::string marks = "x" + std::string(kOwnLineTailLength, '\x1a');
  EXPECT_EQ(Added(marks, "T", false), "x\r\nT" + std::string(kOwnLineTailLength, '\x1a'));
}

}  // namespace
}  // namespace veskar
