// The recognition of a template's text at a description's end against the template's own
// expansion: for any facts a survey can give (date texts of any stamp with any separator,
// "MISSING", any count), the text a template expands to, after any bytes, is found whole, or a
// longer end is; the template as read and its compact form agree; only the last 255 bytes
// count; a template that gives no text matches nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "survey/date_text.h"
#include "update/stamp_match.h"
#include "update/template_expander.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_stamp_match: %s\n", what);
    std::abort();
  }
}

// None, any one byte, or one UTF-8 character of two to four bytes: what a separator argument
// gives.
std::string Separator(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
      return "";
    case 1:
      return std::string(1, static_cast<char>(input.ConsumeIntegral<std::uint8_t>()));
    default:
      break;
  }
  std::uint32_t point = input.ConsumeIntegralInRange<std::uint32_t>(0x80, 0x10FFFF);
  if (point >= 0xD800 && point <= 0xDFFF) point += 0x800;  // no surrogates
  std::string text;
  if (point < 0x800) {
    text += static_cast<char>(0xC0 | point >> 6);
  } else if (point < 0x10000) {
    text += static_cast<char>(0xE0 | point >> 12);
    text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | point >> 18);
    text += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
  }
  text += static_cast<char>(0x80 | (point & 0x3F));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string separator = Separator(input);
  veskar::SurveyResult facts;
  facts.descDate = veskar::FormatDateText(input.ConsumeIntegral<std::uint32_t>(), separator);
  facts.infoDate = input.ConsumeBool()
                       ? std::string(veskar::kMissingInfo)
                       : veskar::FormatDateText(input.ConsumeIntegral<std::uint32_t>(), separator);
  facts.oldestDate = veskar::FormatDateText(input.ConsumeIntegral<std::uint32_t>(), separator);
  facts.newestDate = veskar::FormatDateText(input.ConsumeIntegral<std::uint32_t>(), separator);
  facts.fileCount = input.ConsumeIntegral<std::int64_t>();
  const std::string before = input.ConsumeRandomLengthString(400);
  const std::string tmpl = input.ConsumeRemainingBytesAsString();

  veskar::CompactTemplate compact;
  compact.Feed(tmpl);
  const veskar::StampMatcher matcher(tmpl);
  const veskar::StampMatcher compactMatcher(compact.Bytes());

  const std::string text = veskar::ExpandTemplateText(tmpl, facts);
  const std::string tail = before + text;
  const std::size_t found = matcher.SuffixLength(tail);
  Check(found <= tail.size() && found <= veskar::kStampTailLength, "longer than the tail");
  Check(compactMatcher.SuffixLength(tail) == found, "the compact template matches otherwise");
  if (tail.size() > veskar::kStampTailLength) {
    Check(matcher.SuffixLength(tail.substr(tail.size() - veskar::kStampTailLength)) == found,
          "bytes before the last 255 count");
  }
  if (compact.Bytes().empty()) {
    Check(found == 0, "a template of no text matches");
  } else {
    Check(found >= text.size(), "the template's own text is not found");
  }
  return 0;
}
