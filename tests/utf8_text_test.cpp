// Where a UTF-8 character begins and how long it is, from all its bytes or only its first.
#include "update/utf8_text.h"

#include <gtest/gtest.h>

namespace veskar {
namespace {

TEST(Utf8Text, LengthsOfWholeAndBegunCharacters) {
  const struct {
    std::string_view text;
    std::size_t sequence;   // the length the first bytes call for, 0 if none
    std::size_t character;  // the length of the whole character there, 0 if none
  } cases[] = {
      {"", 0, 0},
      {"a", 1, 1},
      {"\xc3\xa9x", 2, 2},
      {"\xc3", 2, 0},  // begun, not whole
      {"\xe2\x80", 3, 0},
      {"\xf0\x9f\x93\x85", 4, 4},
      {"\xf0\x9f\x93", 4, 0},
      {"\x80", 0, 0},      // a continuation byte first
      {"\xc0\xaf", 0, 0},  // overlong
      {"\xe0\x80\xaf", 0, 0},
      {"\xed\xa0\x80", 0, 0},      // a surrogate
      {"\xf4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xc3"
       "a",
       0, 0},  // a continuation missing
      {"\xe2\x80"
       "a",
       0, 0},
      {"\xff", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8SequenceLength(c.text), c.sequence) << testing::PrintToString(c.text);
    EXPECT_EQ(Utf8CharacterLength(c.text), c.character) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace veskar
