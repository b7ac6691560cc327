// The shown form of a path against what it promises, on any bytes:
// - it is well-formed UTF-8 (checked by decoding each code point and its bounds) and holds no
//   code point below U+0020, no U+007F and none of U+0080 to U+009F;
// - for bytes without a backslash, undoing the escapes gives the bytes back (so no two such
//   paths look alike);
// - bytes that are already well-formed UTF-8 without a control come out as they are;
// - the whole form and the cut one, for any limit and either unit, are those of a plain
//   reference that escapes code point by code point and cuts whole pieces off the front: so the
//   cut one is at most the limit long, and keeps the end behind the mark.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "run/shown_path.h"

namespace {

using veskar::LengthUnit;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_shown_path: %s\n", what);
    std::abort();
  }
}

struct CodePoint {
  std::uint32_t value = 0;
  std::size_t length = 0;
};

// The code point `text` begins at `at` with, if that is well-formed UTF-8: the count of leading
// one bits gives the length, the continuation bytes six bits each, and the value must need that
// length and be no surrogate and no more than U+10FFFF.
std::optional<CodePoint> Decode(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  while (length < 8 && (lead & (0x80u >> length)) != 0) ++length;
  if (length == 0) return CodePoint{lead, 1};
  if (length == 1 || length > 4 || at + length > text.size()) return std::nullopt;
  std::uint32_t value = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < least[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    return std::nullopt;
  }
  return CodePoint{value, length};
}

bool IsControl(std::uint32_t value) {
  return value < 0x20 || value == 0x7F || (value >= 0x80 && value <= 0x9F);
}

// The reference: each piece of the input with its shown form.
std::vector<std::string> ReferencePieces(const std::string& bytes) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::optional<CodePoint> point = Decode(bytes, at);
    const std::size_t length = point ? point->length : 1;
    std::string shown;
    if (point && !IsControl(point->value)) {
      shown = bytes.substr(at, length);
    } else {
      for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + i]);
        switch (byte) {
          case 0x07:
            shown += "\\a";
            break;
          case 0x08:
            shown += "\\b";
            break;
          case 0x09:
            shown += "\\t";
            break;
          case 0x0A:
            shown += "\\n";
            break;
          case 0x0B:
            shown += "\\v";
            break;
          case 0x0C:
            shown += "\\f";
            break;
          case 0x0D:
            shown += "\\r";
            break;
          case 0x1B:
            shown += "\\e";
            break;
          default: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            shown += hex;
          }
        }
      }
    }
    pieces.push_back(shown);
    at += length;
  }
  return pieces;
}

std::size_t Length(const std::string& shown, LengthUnit unit) {
  if (unit == LengthUnit::kByte) return shown.size();
  std::size_t characters = 0;
  for (char c : shown) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return characters;
}

std::string ReferenceCut(const std::vector<std::string>& pieces, std::size_t limit,
                         LengthUnit unit) {
  std::string whole;
  for (const std::string& piece : pieces) whole += piece;
  if (Length(whole, unit) <= limit) return whole;
  if (limit < veskar::kCutMark.size()) return {};
  // Whole pieces from the end, as many as fit beside the mark.
  const std::size_t room = limit - veskar::kCutMark.size();
  std::size_t first = pieces.size();
  for (std::size_t length = 0; first > 0; --first) {
    length += Length(pieces[first - 1], unit);
    if (length > room) break;
  }
  std::string cut(veskar::kCutMark);
  for (std::size_t i = first; i < pieces.size(); ++i) cut += pieces[i];
  return cut;
}

// The bytes the escapes of `shown` stand for, the rest as it is.
std::string Unescaped(const std::string& shown) {
  const std::string named = "abtnvfre";
  const std::string bytes = "\a\b\t\n\v\f\r\x1b";
  std::string result;
  for (std::size_t at = 0; at < shown.size(); ++at) {
    if (shown[at] != '\\') {
      result += shown[at];
      continue;
    }
    Check(at + 1 < shown.size(), "a backslash ends the shown form");
    const std::size_t letter = named.find(shown[at + 1]);
    if (letter != std::string::npos) {
      result += bytes[letter];
      ++at;
      continue;
    }
    Check(shown[at + 1] == 'x' && at + 3 < shown.size(), "an escape of no known form");
    const std::string hex = shown.substr(at + 2, 2);
    Check(hex.find_first_not_of("0123456789abcdef") == std::string::npos, "not lower-case hex");
    result += static_cast<char>(std::stoi(hex, nullptr, 16));
    at += 3;
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t limit = input.ConsumeIntegralInRange<std::size_t>(0, 200);
  const LengthUnit unit = input.ConsumeBool() ? LengthUnit::kCharacter : LengthUnit::kByte;
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  const std::string shown = veskar::EscapedText(bytes);
  bool textAlready = true;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::optional<CodePoint> point = Decode(bytes, at);
    textAlready = textAlready && point && !IsControl(point->value);
    at += point ? point->length : 1;
  }
  for (std::size_t at = 0; at < shown.size();) {
    const std::optional<CodePoint> point = Decode(shown, at);
    Check(point.has_value(), "the shown form is not UTF-8");
    Check(!IsControl(point->value), "a control in the shown form");
    at += point->length;
  }
  if (bytes.find('\\') == std::string::npos) {
    Check(Unescaped(shown) == bytes, "the escapes do not give the bytes back");
  }
  if (textAlready) Check(shown == bytes, "text without controls changed");

  const std::vector<std::string> pieces = ReferencePieces(bytes);
  std::string whole;
  for (const std::string& piece : pieces) whole += piece;
  Check(shown == whole, "the shown form differs from the reference");

  const std::string cut = veskar::ShownPath(bytes, limit, unit);
  Check(Length(cut, unit) <= limit, "the cut is longer than its limit");
  Check(cut == ReferenceCut(pieces, limit, unit), "the cut differs from the reference");
  Check(
      veskar::ShownPath(bytes) == ReferenceCut(pieces, veskar::kShownPathLimit, LengthUnit::kByte),
      "the cut at the default limit differs from the reference");
  return 0;
}
