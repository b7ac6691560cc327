#include "run/shown_path.h"

#include <limits>

namespace veskar {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

// The letters of the escapes of 0x07 to 0x0D, in order.
constexpr std::string_view kNamedControls = "abtnvfr";
constexpr unsigned char kEscapeByte = 0x1B;

unsigned char ByteAt(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// The length of the well-formed UTF-8 character `bytes` begins with, or 0 when it begins with
// none. The second byte's range rules out overlong forms, surrogates and code points past
// U+10FFFF.
std::size_t CharacterLength(std::string_view bytes) {
  const unsigned char lead = ByteAt(bytes, 0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // below: overlong
    if (lead == 0xED) high = 0x9F;  // above: surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // below: overlong
    if (lead == 0xF4) high = 0x8F;  // above: past U+10FFFF
  } else {
    return 0;  // a continuation byte, an overlong lead (0xC0, 0xC1) or no lead at all (0xF5-0xFF)
  }
  if (bytes.size() < length) return 0;
  if (ByteAt(bytes, 1) < low || ByteAt(bytes, 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((ByteAt(bytes, i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// What `bytes` begins with: a character shown as it is, or bytes shown as escapes.
struct Piece {
  std::size_t taken = 0;  // bytes of the input
  bool escaped = false;   // each of them shown as an escape
};

Piece NextPiece(std::string_view bytes) {
  const unsigned char lead = ByteAt(bytes, 0);
  const std::size_t length = CharacterLength(bytes);
  if (length == 0) return {1, true};
  if (length == 1) return {1, lead < 0x20 || lead == 0x7F};
  if (length == 2 && lead == 0xC2 && ByteAt(bytes, 1) < 0xA0) return {2, true};  // U+0080-U+009F
  return {length, false};
}

bool IsNamedControl(unsigned char byte) {
  return (byte >= 0x07 && byte <= 0x0D) || byte == kEscapeByte;
}

// The length of a piece's shown form, in `unit`. Escapes are ASCII: a character a byte.
std::size_t ShownLength(std::string_view bytes, Piece piece, LengthUnit unit) {
  if (!piece.escaped) return unit == LengthUnit::kByte ? piece.taken : 1;
  std::size_t length = 0;
  for (std::size_t i = 0; i < piece.taken; ++i) length += IsNamedControl(ByteAt(bytes, i)) ? 2 : 4;
  return length;
}

void AppendShown(std::string_view bytes, Piece piece, std::string& shown) {
  if (!piece.escaped) {
    shown.append(bytes.substr(0, piece.taken));
    return;
  }
  for (std::size_t i = 0; i < piece.taken; ++i) {
    const unsigned char byte = ByteAt(bytes, i);
    shown += '\\';
    if (byte == kEscapeByte) {
      shown += 'e';
    } else if (IsNamedControl(byte)) {
      shown += kNamedControls[byte - 0x07];
    } else {
      shown += 'x';
      shown += kHexDigits[byte >> 4];
      shown += kHexDigits[byte & 0x0F];
    }
  }
}

}  // namespace

std::string EscapedText(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Piece piece = NextPiece(bytes.substr(at));
    AppendShown(bytes.substr(at), piece, shown);
    at += piece.taken;
  }
  return shown;
}

std::string EscapedLines(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::string_view rest = bytes.substr(at);
    const bool lineBreak = rest[0] == '\t' || rest[0] == '\n' ||
                           (rest[0] == '\r' && rest.size() > 1 && rest[1] == '\n');
    const Piece piece = lineBreak ? Piece{1, false} : NextPiece(rest);
    AppendShown(rest, piece, shown);
    at += piece.taken;
  }
  return shown;
}

std::string ShownPath(std::string_view bytes, std::size_t limit, LengthUnit unit) {
  // Each byte shows as one character at least, and a character takes four bytes at most: the
  // last 4 * limit + 4 bytes show as more than the limit, so nothing before them is ever shown.
  // Read from there, the pieces are those of the whole from the fourth byte on at the latest
  // (before it, a continuation byte begins no character), and those are more than the limit.
  const std::size_t most = std::numeric_limits<std::size_t>::max();
  const std::size_t window = limit < (most - 4) / 4 ? 4 * limit + 4 : most;
  const std::string_view tail = bytes.size() > window ? bytes.substr(bytes.size() - window) : bytes;

  std::size_t length = 0;
  for (std::size_t at = 0; at < tail.size();) {
    const Piece piece = NextPiece(tail.substr(at));
    length += ShownLength(tail.substr(at), piece, unit);
    at += piece.taken;
  }
  if (tail.size() == bytes.size() && length <= limit) return EscapedText(bytes);
  if (limit < kCutMark.size()) return {};

  // The pieces from the front go until the rest fits beside the mark.
  const std::size_t room = limit - kCutMark.size();
  std::size_t at = 0;
  while (length > room) {
    const Piece piece = NextPiece(tail.substr(at));
    length -= ShownLength(tail.substr(at), piece, unit);
    at += piece.taken;
  }
  std::string shown(kCutMark);
  shown += EscapedText(tail.substr(at));
  return shown;
}

}  // namespace veskar
