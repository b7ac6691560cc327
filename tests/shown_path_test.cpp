// The shown form of a path: every byte that could act on a terminal escaped, every byte that is
// not UTF-8 escaped, the rest as it is; and the cut that keeps a long path's end.
#include "run/shown_path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace veskar {
namespace {

using namespace std::string_view_literals;

struct EscapeCase {
  std::string_view bytes;
  std::string_view shown;
};

TEST(EscapedText, ControlsAndBytesThatAreNoUtf8AreEscaped) {
  const EscapeCase cases[] = {
      // The named escapes.
      {"\a", R"(\a)"},
      {"\b", R"(\b)"},
      {"\t", R"(\t)"},
      {"\n", R"(\n)"},
      {"\v", R"(\v)"},
      {"\f", R"(\f)"},
      {"\r", R"(\r)"},
      {"\x1b", R"(\e)"},
      // The other C0 controls and DEL, as two lower-case hex digits.
      {"\0"sv, R"(\x00)"},
      {"\x01", R"(\x01)"},
      {"\x06", R"(\x06)"},
      {"\x0e", R"(\x0e)"},
      {"\x1a", R"(\x1a)"},
      {"\x1f", R"(\x1f)"},
      {"\x7f", R"(\x7f)"},
      // C1 controls, as raw bytes and encoded as UTF-8 (each byte of the character escaped).
      {"\x80", R"(\x80)"},
      {"\x9b", R"(\x9b)"},
      {"\x9f", R"(\x9f)"},
      {"\xc2\x80", R"(\xc2\x80)"},
      {"\xc2\x9b", R"(\xc2\x9b)"},
      {"\xc2\x9f", R"(\xc2\x9f)"},
      // Not UTF-8: stray continuation bytes, bytes that begin no character, overlong forms,
      // surrogates, code points past U+10FFFF, sequences cut short. One byte at a time, so what
      // follows a broken sequence is read afresh.
      {"\xa9", R"(\xa9)"},
      {"\xbf\x80", R"(\xbf\x80)"},
      {"\xff\xfe", R"(\xff\xfe)"},
      {"\xc0\xaf", R"(\xc0\xaf)"},
      {"\xc1\xbf", R"(\xc1\xbf)"},
      {"\xe0\x80\xaf", R"(\xe0\x80\xaf)"},
      {"\xe0\x9f\xbf", R"(\xe0\x9f\xbf)"},
      {"\xf0\x80\x80\xaf", R"(\xf0\x80\x80\xaf)"},
      {"\xf0\x8f\xbf\xbf", R"(\xf0\x8f\xbf\xbf)"},
      {"\xed\xa0\x80", R"(\xed\xa0\x80)"},
      {"\xed\xbf\xbf", R"(\xed\xbf\xbf)"},
      {"\xf4\x90\x80\x80", R"(\xf4\x90\x80\x80)"},
      {"\xf5\x80\x80\x80", R"(\xf5\x80\x80\x80)"},
      {"\xe2\x82", R"(\xe2\x82)"},
      {"\xe2\x82/", R"(\xe2\x82/)"},
      {"\xf0\x9f\x98/", R"(\xf0\x9f\x98/)"},
      {"\xc3\xc3\xa9", "\\xc3\xc3\xa9"},
      {"\xe2\x82\xc2\x9b", R"(\xe2\x82\xc2\x9b)"},
      // Text as it is: printable ASCII, the backslash (the Windows separator), and every other
      // well-formed character, the first and last of each length and around the surrogates.
      {" ~/a-z_0.9", " ~/a-z_0.9"},
      {R"(C:\FILES\NEW\)", R"(C:\FILES\NEW\)"},
      {"\xc2\xa0", "\xc2\xa0"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"\xdf\xbf", "\xdf\xbf"},
      {"\xe0\xa0\x80", "\xe0\xa0\x80"},
      {"\xe2\x82\xac", "\xe2\x82\xac"},
      {"\xed\x9f\xbf", "\xed\x9f\xbf"},
      {"\xee\x80\x80", "\xee\x80\x80"},
      {"\xef\xbf\xbf", "\xef\xbf\xbf"},
      {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      // Names that would forge a line or erase one.
      {"a\nveskar: 2000 directories: 2000 appended, 0 failed\x1b[8m",
       R"(a\nveskar: 2000 directories: 2000 appended, 0 failed\e[8m)"},
      {"b\r\x1b[1A\x1b[2K", R"(b\r\e[1A\e[2K)"},
      {"\x1b]0;title\a\xc2\x9b"
       "2J",
       R"(\e]0;title\a\xc2\x9b2J)"},
      {"", ""},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(EscapedText(c.bytes), c.shown) << c.shown;
    EXPECT_EQ(ShownPath(c.bytes), c.shown) << c.shown;
  }
}

struct CutCase {
  std::string_view bytes;
  std::size_t limit;
  LengthUnit unit;
  std::string_view shown;
};

// A text of lines (a template's) keeps its line ends and tabs; a carriage return alone, which
// would write its line over, and every other control are escaped as in a path.
TEST(EscapedLines, LineEndsAndTabsStayEveryOtherControlIsEscaped) {
  const EscapeCase cases[] = {
      {"Added 99-08-15\r\n", "Added 99-08-15\r\n"},
      {"one\ntwo\n", "one\ntwo\n"},
      {"a\tb", "a\tb"},
      {"over\rwritten", R"(over\rwritten)"},
      {"end\r", R"(end\r)"},
      {"\r\r\n", "\\r\r\n"},
      {"\x1b[2J\x1b]0;title\a", R"(\e[2J\e]0;title\a)"},
      {"\x9b"
       "2J \xc2\x9b"
       "2J",
       R"(\x9b2J \xc2\x9b2J)"},
      {"\v\f\b\x7f\0"sv, R"(\v\f\b\x7f\x00)"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"\xb0\xb1\xb2", R"(\xb0\xb1\xb2)"},  // CP437's shades, no UTF-8
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(EscapedLines(c.bytes), c.shown) << c.bytes;
}

TEST(ShownPath, ALongPathKeepsItsEndCutBetweenWholeCharacters) {
  constexpr LengthUnit kBytes = LengthUnit::kByte;
  constexpr LengthUnit kCharacters = LengthUnit::kCharacter;
  const CutCase cases[] = {
      // Whole when it fits, its escapes counted as shown.
      {"/srv/files/util/", 16, kBytes, "/srv/files/util/"},
      {"/srv/files/util/", 15, kBytes, ".../files/util/"},
      {"abcd\x01", 8, kBytes, R"(abcd\x01)"},
      {"xy\n", 4, kCharacters, R"(xy\n)"},
      // Never inside an escape: the one that does not fit beside the mark goes whole.
      {"abcde\x01", 8, kBytes, R"(...e\x01)"},
      {"abcde\x01", 7, kBytes, R"(...\x01)"},
      {"abcde\x01", 6, kBytes, "..."},
      {"xyz\n", 4, kCharacters, "..."},
      {"xyz\n", 5, kCharacters, R"(xyz\n)"},
      {"wxyz\n", 5, kCharacters, R"(...\n)"},
      // Never inside a UTF-8 character: in bytes it takes its bytes, on a terminal one column.
      {"abcd\xe2\x82\xac", 6, kBytes, "...\xe2\x82\xac"},
      {"abcd\xe2\x82\xac", 5, kBytes, "..."},
      {"abcd\xe2\x82\xac", 4, kCharacters, "...\xe2\x82\xac"},
      {"abcd\xe2\x82\xac", 5, kCharacters, "abcd\xe2\x82\xac"},
      // The two escapes of an encoded C1 control go together.
      {"ab\xc2\x9b", 10, kBytes, R"(ab\xc2\x9b)"},
      {"zzab\xc2\x9b", 11, kBytes, R"(...\xc2\x9b)"},
      {"zzab\xc2\x9b", 10, kBytes, "..."},
      // No room for anything beside the mark: the mark alone; none even for it: nothing.
      {"abcdef", 3, kBytes, "..."},
      {"abcdef", 2, kBytes, ""},
      {"abcdef", 0, kCharacters, ""},
      {"", 0, kBytes, ""},
  };
  for (const CutCase& c : cases) {
    EXPECT_EQ(ShownPath(c.bytes, c.limit, c.unit), c.shown)
        << EscapedText(c.bytes) << " in " << c.limit;
  }
}

// The cut reads only the end of a long path, and must find the characters there as a reading
// from the front would, wherever the end it reads begins.
TEST(ShownPath, TheEndOfALongPathIsReadAsTheWholeWouldBe) {
  std::string euros;
  for (int i = 0; i < 1000; ++i) euros += "\xe2\x82\xac";
  std::string sevenEuros;
  for (int i = 0; i < 7; ++i) sevenEuros += "\xe2\x82\xac";
  for (std::size_t front = 0; front < 4; ++front) {
    const std::string path = std::string(front, 'a') + euros;
    EXPECT_EQ(ShownPath(path, 10, LengthUnit::kCharacter), "..." + sevenEuros) << front;
    EXPECT_EQ(ShownPath(path, 10, LengthUnit::kByte), "...\xe2\x82\xac\xe2\x82\xac") << front;
    // A broken character right where the end begins.
    const std::string broken = std::string(front, 'a') + "\xe2\x82" + euros;
    EXPECT_EQ(ShownPath(broken, 10, LengthUnit::kCharacter), "..." + sevenEuros) << front;
  }
  std::string escapes;
  for (int i = 0; i < 5000; ++i) escapes += "\x1b\xc2\x9b";
  EXPECT_EQ(ShownPath(escapes, 16), R"(...\e\xc2\x9b)");
}

TEST(ShownPath, OnlyAPathPastTheLimitIsCut) {
  const std::string limit(kShownPathLimit, 'a');
  EXPECT_EQ(ShownPath(limit), limit);
  const std::string longer = limit + "b";
  const std::string shown = ShownPath(longer);
  EXPECT_EQ(shown.size(), kShownPathLimit);
  EXPECT_EQ(shown, "..." + longer.substr(longer.size() - (kShownPathLimit - 3)));
}

// A chain of a thousand directories, each with a name of 255 bytes: the line names its end.
TEST(ShownPath, AThousandLevelsOfLongNamesAreCutToTheLimit) {
  std::string path;
  for (int level = 0; level < 1000; ++level) {
    path += '/';
    path +=
        std::string(254, static_cast<char>('a' + level % 26)) + static_cast<char>('0' + level % 10);
  }
  path += "/FILE_ID.DIZ";
  const std::string shown = ShownPath(path);
  EXPECT_EQ(shown, "..." + path.substr(path.size() - (kShownPathLimit - 3)));

  // The same with every name full of escapes and two-byte characters: still within the limit,
  // the mark in front, the rest the end of the whole escaped path.
  std::string escaped;
  for (int level = 0; level < 1000; ++level) {
    escaped += '/';
    for (int i = 0; i < 85; ++i) escaped += "\xc3\xa9\n";
  }
  const std::string cut = ShownPath(escaped);
  const std::string whole = EscapedText(escaped);
  ASSERT_GE(cut.size(), kShownPathLimit - 1);  // a piece shows as two bytes at most here
  EXPECT_LE(cut.size(), kShownPathLimit);
  EXPECT_EQ(cut.substr(0, 3), "...");
  EXPECT_EQ(whole.substr(whole.size() - (cut.size() - 3)), cut.substr(3));
  EXPECT_NE(cut.substr(3, 1), "n") << "cut inside an escape";
  EXPECT_NE(static_cast<unsigned char>(cut[3]) & 0xC0, 0x80) << "cut inside a character";
}

}  // namespace
}  // namespace veskar
