/*
 * Tests two pure pieces without a host or a disk: the matching of directory paths against
 * exclusion patterns, and the splitting of a pattern file's text into numbered lines. Patterns are
 * added to an exclusion set, which may refuse one, and paths are then asked of it. Most tests are
 * tables that a shared helper runs with a new set per row, so no pattern can influence another
 * row. Later tests put several patterns into one set, and the last feeds the split lines into a
 * set, as a pattern file would be used.
 */
#include "run/exclusions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veskar {
namespace {

// The defaults give the POSIX behaviour: a backslash escapes and letters match as they are.
constexpr ExclusionRules kPosix{};
// With both flags set, a backslash separates directories and ASCII letters match in either case.
constexpr ExclusionRules kWindows{true, true};

// One row of a table. The path is relative to the top of the collection, so "games/old" is two
// levels down and "" is the top itself.
struct ExcludeCase {
  const char* pattern;
  const char* path;
  bool excluded;
};

// Adds each row's pattern to an empty set, then asks about its path. ASSERT_EQ returns from this
// helper on a refused pattern, so the rows after it are not run, while a wrong match is reported
// and the loop goes on.
void ExpectExcludes(ExclusionRules rules, const std::vector<ExcludeCase>& cases) {
  for (const ExcludeCase& c : cases) {
    Exclusions exclusions(rules);
    ASSERT_EQ(exclusions.Add(c.pattern), PatternFault::kNone) << c.pattern;
    EXPECT_EQ(exclusions.Excludes(c.path), c.excluded) << c.pattern << " / " << c.path;
  }
}

TEST(Exclusions, APatternWithoutSlashMatchesTheNameAtAnyDepth) {
  // Only the last component counts: "*.bak" takes "games/old.bak" but not "games.bak/old", and
  // "incoming/games" does not match by its parent. A trailing slash is dropped before the kind of
  // pattern is decided, so "incoming/" still matches at any depth. For "a*b*c" on "axxcyyb" the
  // only 'b' is the last letter, which leaves no 'c' after it. The long row of stars has no 'b' to
  // find: a matcher that retried every split for every star would take exponential time there.
  ExpectExcludes(kPosix,
                 {
                     {"incoming", "incoming", true},
                     {"incoming", "games/incoming", true},
                     {"incoming", "a/b/c/incoming", true},
                     {"incoming", "incoming/games", false},
                     {"incoming", "Incoming", false},
                     {"incoming", "incoming2", false},
                     {"incoming", "xincoming", false},
                     {"incoming/", "games/incoming", true},
                     {"incoming//", "incoming", true},
                     {"*.bak", "games/old.bak", true},
                     {"*.bak", "games.bak/old", false},
                     {"in*", "games/inbox", true},
                     {"*", "anything/at/all", true},
                     {"**", "x", true},
                     {"a*b*c", "axxbyyc", true},
                     {"a*b*c", "axxcyyb", false},
                     {"*x", "xxxx", true},
                     {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b",
                      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
                     {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b",
                      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", true},
                 });
}

TEST(Exclusions, QuestionMarkIsOneCharacterUtf8Included) {
  // Characters are counted by decoding valid UTF-8, and each byte that belongs to no valid
  // sequence counts as one character. So "\xc3\x28" is two characters, and the overlong
  // "\xe0\x80\xaf" is three, which one '?' cannot cover. Since "*" stops only between characters,
  // "*\xa9" cannot match the second byte of é, while "*?" matches with the star taking nothing.
  ExpectExcludes(kPosix, {
                             {"?", "a", true},
                             {"?", "ab", false},
                             {"?", "games/a", true},
                             {"?", "\xc3\xa9", true},          // é, two bytes
                             {"??", "\xc3\xa9", false},        // one character
                             {"?", "\xe2\x82\xac", true},      // €, three bytes
                             {"?", "\xf0\x9f\x92\xbe", true},  // a floppy disk, four bytes
                             {"caf?", "caf\xc3\xa9", true},
                             {"?", "\xff", true},  // not UTF-8: one byte
                             {"??", "\xc3", false},
                             {"??", "\xc3\x28", true},      // a lead byte without its second
                             {"?", "\xe0\x80\xaf", false},  // an overlong '/': three bytes
                             {"*\xa9", "\xc3\xa9", false},  // '*' does not split a character
                             {"*?", "\xc3\xa9", true},
                         });
}

TEST(Exclusions, SetsAsTheShellHasThem) {
  // A ']' placed first, also after '!', is a member and does not close the set. A '-' at either
  // end is a member too, yet "[--0]" is a range from '-' (0x2D) to '0' (0x30), which holds '.'
  // (0x2E) but not '1' (0x31). A reversed range such as "[c-a]" holds nothing. "[[:bogus:]]"
  // closes at its first ']', so it is a set of '[', ':' and the letters, followed by a plain ']':
  // "b]" matches and "b" does not. An escaped '-' makes no range, so "[a\-z]" holds just 'a', '-'
  // and 'z'.
  ExpectExcludes(kPosix, {
                             {"[abc]x", "bx", true},
                             {"[abc]x", "dx", false},
                             {"[!abc]x", "dx", true},
                             {"[^abc]x", "ax", false},
                             {"[a-c]", "b", true},
                             {"[a-c]", "d", false},
                             {"[c-a]", "b", false},
                             {"[0-9][0-9]", "99", true},
                             {"[]]", "]", true},
                             {"[]a]", "a", true},
                             {"[!]]", "]", false},
                             {"[!]]", "a", true},
                             {"[a-]", "-", true},
                             {"[-a]", "-", true},
                             {"[--0]", ".", true},
                             {"[--0]", "1", false},
                             {"[[:digit:]]*", "1999", true},
                             {"[[:digit:]]*", "y1999", false},
                             {"[[:alpha:][:digit:]]", "7", true},
                             {"[![:alnum:]]", "_", true},
                             {"[[:upper:]]", "a", false},
                             {"[[:space:]]", " ", true},
                             {"[[:xdigit:]]", "F", true},
                             {"[[:xdigit:]]", "g", false},
                             {"[[:bogus:]]", "b]", true},  // no such class: '[' is a member
                             {"[[:bogus:]]", "b", false},
                             {"[", "[", true},  // no ']': a plain '['
                             {"[ab", "[ab", true},
                             {"[ab", "a", false},
                             {"[\xc3\xa9]", "\xc3\xa9", true},
                             {"[\xc3\xa0-\xc3\xbc]", "\xc3\xa9", true},  // à-ü holds é
                             {"[!\xc3\xa9]", "\xc3\xa9", false},
                             {"[\xff]", "\xff", true},
                             {"[\\]]", "]", true},
                             {"[a\\-z]", "b", false},
                             {"[a\\-z]", "-", true},
                         });
}

TEST(Exclusions, BackslashMakesTheNextCharacterPlainOnPosix) {
  // The backslash itself is not part of the name to match, so "a\b" matches "ab" and not "a\b". An
  // escaped slash still separates: "games\/old" is a pattern of two components.
  ExpectExcludes(kPosix, {
                             {"\\*", "*", true},
                             {"\\*", "a", false},
                             {"\\?", "?", true},
                             {"\\?", "a", false},
                             {"\\[a]", "[a]", true},
                             {"\\[a]", "a", false},
                             {"\\\\", "\\", true},
                             {"a\\", "a\\", true},  // last in the pattern: a plain backslash
                             {"\\a", "a", true},
                             {"\\\xc3\xa9", "\xc3\xa9", true},
                             {"games\\/old", "games/old", true},
                             {"a\\b", "ab", true},
                             {"a\\b", "a\\b", false},
                         });
}

TEST(Exclusions, APatternWithSlashMatchesTheEndOfThePathBelowTheTop) {
  // Components are compared one for one from the end of the path, so "games/old" needs a whole
  // component "games" before "old" and "xgames/old" fails. A leading slash ties the pattern to the
  // top: the path must then have exactly as many components. Repeated slashes count as one, and
  // slashes at the ends of the path itself are ignored.
  ExpectExcludes(kPosix, {
                             {"games/old", "games/old", true},
                             {"games/old", "pc/games/old", true},
                             {"games/old", "games/old/more", false},
                             {"games/old", "xgames/old", false},
                             {"games/old", "games", false},
                             {"games/old", "old", false},
                             {"/games/old", "games/old", true},
                             {"/games/old", "pc/games/old", false},
                             {"/games", "games", true},
                             {"/games", "pc/games", false},
                             {"/games/", "games", true},
                             {"//games", "games", true},
                             {"games//old", "games/old", true},
                             {"games/old/", "pc/games/old", true},
                             {"games/*", "games/arcade", true},
                             {"games/*", "games", false},
                             {"*/old", "games/old", true},
                             {"*/old", "old", false},
                             {"g*/o?d", "pc/games/old", true},
                             {"games*old", "games/old", false},  // nothing but '/' matches '/'
                             {"games?old", "games/old", false},
                             {"games[/]old", "games/old", false},
                             {"games/old", "/games/old/", true},
                             {"/games", "//games", true},
                         });
}

TEST(Exclusions, TheTopIsNeverLeftOut) {
  // An empty path, or one of slashes only, has no component for even "*" to match. Otherwise a
  // broad pattern would leave out the whole collection.
  ExpectExcludes(kPosix, {{"*", "", false}, {"/*", "", false}, {"*", "/", false}});
}

TEST(Exclusions, OnWindowsBackslashSeparatesAndAsciiLettersFold) {
  // With no escape character, a leading backslash anchors just as '/' does: "\*" matches "x" at
  // the top but not "a\x". A literal '[' is therefore written as the set "[[]". Folding applies
  // inside sets as well, before the negation, so "[!a]" refuses "A" and "[[:upper:]]" accepts "a".
  ExpectExcludes(kWindows, {
                               {"Incoming", "incoming", true},
                               {"INCOMING", "games\\incoming", true},
                               {"incoming", "GAMES/INCOMING", true},
                               {"games\\old", "pc/games/old", true},
                               {"games\\old", "pc\\games\\old", true},
                               {"games/old", "pc\\Games\\Old", true},
                               {"\\games", "games", true},
                               {"\\games", "pc\\games", false},
                               {"\\*", "x", true},  // no escape: an anchored '*'
                               {"\\*", "a\\x", false},
                               {"a\\", "b\\a", true},
                               {"[A-C]*", "bravo", true},
                               {"[a-c]*", "BRAVO", true},
                               {"[!a]", "A", false},
                               {"[[:upper:]]", "a", true},
                               {"[[:lower:]]", "A", true},
                               {"[[]x]", "[x]", true},
                               {"\xc3\x89*", "\xc3\xa9mile", false},  // É and é: only A to Z fold
                               {"\xc3\xa9*", "\xc3\xa9mile", true},
                           });
}

TEST(Exclusions, APatternThatNamesNoDirectoryIsRefused) {
  struct FaultCase {
    ExclusionRules rules;
    const char* pattern;
    PatternFault fault;
  };
  // A pattern with nothing left once its separators are gone is empty. The lone backslash depends
  // on the rules: a plain character on POSIX, a separator on Windows. An unclosed '[' is no fault,
  // as it stands for itself.
  const FaultCase cases[] = {
      {kPosix, "", PatternFault::kEmpty},     {kPosix, "/", PatternFault::kEmpty},
      {kPosix, "///", PatternFault::kEmpty},  {kPosix, "\\/", PatternFault::kEmpty},
      {kWindows, "\\", PatternFault::kEmpty}, {kWindows, "/\\", PatternFault::kEmpty},
      {kPosix, "\\", PatternFault::kNone},    {kPosix, "[", PatternFault::kNone},
      {kWindows, "[", PatternFault::kNone},
  };
  for (const FaultCase& c : cases) {
    Exclusions exclusions(c.rules);
    EXPECT_EQ(exclusions.Add(c.pattern), c.fault) << c.pattern;
    // A refused pattern must not be kept, so the set is still empty after it.
    EXPECT_EQ(exclusions.empty(), c.fault != PatternFault::kNone) << c.pattern;
  }
}

TEST(Exclusions, ADirectoryMatchingAnyPatternIsLeftOut) {
  Exclusions exclusions;
  EXPECT_TRUE(exclusions.empty());
  EXPECT_FALSE(exclusions.Excludes("old"));
  ASSERT_EQ(exclusions.Add("old"), PatternFault::kNone);
  ASSERT_EQ(exclusions.Add("/games/new"), PatternFault::kNone);
  // Refusing this one leaves the two patterns before it in force, as the paths below show.
  ASSERT_EQ(exclusions.Add("/"), PatternFault::kEmpty);
  EXPECT_FALSE(exclusions.empty());
  // The pattern column is blank because the patterns are already in the set. "x/games/new" stays
  // in, since "/games/new" is anchored.
  const ExcludeCase cases[] = {
      {"", "x/old", true},        {"", "old", true},    {"", "games/new", true},
      {"", "x/games/new", false}, {"", "games", false}, {"", "new", false},
  };
  for (const ExcludeCase& c : cases) EXPECT_EQ(exclusions.Excludes(c.path), c.excluded) << c.path;
}

TEST(PatternLines, OnePatternALineCommentsAndBlankLinesPassedOver) {
  // The expected lines carry their number in the text, counted from 1, so that a message about a
  // faulty pattern can point to it.
  struct LinesCase {
    std::string text;
    std::vector<PatternLine> lines;
  };
  const LinesCase cases[] = {
      {"", {}},
      {"\n\n\n", {}},
      {"old", {{1, "old"}}},
      {"old\nnew\n", {{1, "old"}, {2, "new"}}},
      {"old\r\nnew\r\n", {{1, "old"}, {2, "new"}}},
      {"old\rnew", {{1, "old"}, {2, "new"}}},
      {"old\r\n\r\nnew", {{1, "old"}, {3, "new"}}},
      {"old\n\rnew", {{1, "old"}, {3, "new"}}},
      {"# areas left out\n\nold\n   \n\t\nnew", {{3, "old"}, {6, "new"}}},
      {"old  \r\n", {{1, "old  "}}},  // blanks are part of the pattern
      {"  old\n", {{1, "  old"}}},
      {" #old\n", {{1, " #old"}}},  // a comment's '#' comes first
      {"[#]old\n", {{1, "[#]old"}}},
      {"\xEF\xBB\xBFold\r\nnew", {{1, "old"}, {2, "new"}}},
      {"\xEF\xBB\xBF# list\r\nnew", {{2, "new"}}},
      {"old\xEF\xBB\xBF", {{1, "old\xEF\xBB\xBF"}}},
      {std::string("a\0b\n", 4), {{1, std::string_view("a\0b", 3)}}},
  };
  for (const LinesCase& c : cases) {
    EXPECT_EQ(PatternLines(c.text), c.lines) << c.text;
  }
}

TEST(PatternLines, EachLineIsAPattern) {
  // "[#]attic" is how a name that begins with '#' gets past the comment rule. The comment line is
  // also asked about as a path below: had it been kept as a pattern, it would match itself.
  const std::string file = "# left out every night\r\n[#]attic\r\n/games/old/\r\n*.bak\r\n";
  Exclusions exclusions;
  for (const PatternLine& line : PatternLines(file)) {
    ASSERT_EQ(exclusions.Add(line.text), PatternFault::kNone) << line.text;
  }
  const ExcludeCase cases[] = {
      {"", "#attic", true},      {"", "games/old", true}, {"", "pc/games/old", false},
      {"", "pc/area.bak", true}, {"", "games", false},    {"", "# left out every night", false},
  };
  for (const ExcludeCase& c : cases) EXPECT_EQ(exclusions.Excludes(c.path), c.excluded) << c.path;
}

}  // namespace
}  // namespace veskar
