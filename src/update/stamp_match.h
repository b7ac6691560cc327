// Recognises, at the end of a description, a text that a template could have made: the
// template's plain bytes as they are, each code standing for any text it can expand to, in any
// survey and with any date separator. For replacing or removing the text an earlier run added.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "update/code_forms.h"
#include "update/template_expander.h"

namespace veskar {

// The most bytes of a description's end the match looks at: a text is never longer.
inline constexpr std::size_t kStampTailLength = kMaxExpandedLength;

// What a code can stand for:
// - a date text: year less 1900 (80 to 207), month (00 to 15), day (00 to 31), with no
//   separator or with one character (any single byte, or one UTF-8 character of 2 to 4 bytes)
//   between the fields, the same one twice; every date of one text has the same separator,
//   since one run made it, but that need not be the separator of this run;
// - "MISSING" as well, for the info file's date;
// - a count: "0", or 1 to 19 digits with no leading zero, a minus sign in front or not.
// A text the run cut at 255 bytes is a text the template made too: 255 bytes that begin a text
// it could make. A template that gives no bytes at all matches nothing.
class StampMatcher {
 public:
  // `templateBytes` as read, or as a CompactTemplate keeps them: both give the same matches.
  explicit StampMatcher(std::string_view templateBytes);

  // The length of the longest end of `tail` (of its last 255 bytes) that is a text the
  // template could have made; 0 when there is none.
  std::size_t SuffixLength(std::string_view tail) const;

 private:
  struct Element {
    bool literal;
    CodeForm form;      // of a code
    std::string bytes;  // of a run of plain bytes
  };

  std::vector<Element> elements_;
};

}  // namespace veskar
