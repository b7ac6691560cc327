/*
 * Judges a UTF-8 sequence by its lead byte, then by those following bytes that are there; a second
 * function turns an incomplete one into 0.
 */
#include "update/utf8_text.h"

namespace veskar {

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80 to E0 9F would be overlong: two bytes already reach U+07FF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Skipped for a lone lead byte, so E2 alone gives 3 here but 0 from Utf8CharacterLength.
  if (text.size() > 1 && (byte(1) < low || byte(1) > high)) return 0;
  for (std::size_t i = 2; i < length && i < text.size(); ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::size_t Utf8CharacterLength(std::string_view text) {
  const std::size_t length = Utf8SequenceLength(text);
  return text.size() < length ? 0 : length;
}

}  // namespace veskar
