// What each template code can expand to over every survey there can be: the shape of its text
// and how wide that can be. The check of a template and the recognition of a text a template
// made reason about all surveys at once from this.
#pragma once

#include <cstddef>

#include "update/template_codes.h"

namespace veskar {

enum class CodeForm {
  kDate,           // a date text: year less 1900 (80 to 207), separator, month, separator, day
  kDateOrMissing,  // a date text, or "MISSING" when there is no such file
  kCount,          // a number in decimal, a minus sign in front when negative
};

CodeForm FormOf(const TemplateCode& code);

struct FormWidth {
  std::size_t narrowestBytes;
  std::size_t widestBytes;
  std::size_t widestColumns;  // a separator is one character, whatever its bytes
};

// A date: 6 bytes (two-digit year, no separator) to 15 bytes (three-digit year and two
// separators of a 4-byte UTF-8 character), 9 columns at most. "MISSING": 7. A count: 1 to 5
// digits, up to 99,999 files in an area (a FAT directory holds 65,535 entries at most; an area
// of more is past what a description's line is planned for).
FormWidth WidthOf(CodeForm form);

inline constexpr std::size_t kWidestCountDigits = 5;

}  // namespace veskar
