#include "update/stamp_match.h"

#include <array>
#include <bitset>
#include <cstdint>

#include "survey/survey.h"
#include "update/utf8_text.h"

namespace veskar {

namespace {

constexpr std::size_t kMostSeparatorBytes = 4;
constexpr std::size_t kShortestDate = 6;
constexpr std::size_t kLongestDate = 7 + 2 * kMostSeparatorBytes;
constexpr std::size_t kLongestCount = 20;  // "-9223372036854775808"
constexpr std::size_t kMostCountDigits = 19;

// Positions 0 to 255 in the tail.
using Positions = std::bitset<kStampTailLength + 1>;

// Which date separators a pass of the match lets a date have: any at all (one date code in
// the template, nothing to agree with), exactly one, or none (no whole date in the text: the
// text was cut, if at all, before its first date was complete).
struct SeparatorRule {
  enum Kind { kAny, kFixed, kNoDate } kind = kAny;
  std::string_view separator;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `text` fits a date of `yearDigits` digits of year and separators of `k` bytes as far
// as it goes (its size is at most such a date's).
bool FitsDateShape(std::string_view text, std::size_t yearDigits, std::size_t k,
                   const SeparatorRule& rule) {
  const std::size_t month = yearDigits + k, secondSeparator = month + 2, day = secondSeparator + k;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i < yearDigits) {
      if (!IsDigit(c)) return false;
      if (yearDigits == 2 && i == 0 && c < '8') return false;  // 80 to 99
      if (yearDigits == 3) {                                   // 100 to 207
        if (i == 0 && c != '1' && c != '2') return false;
        if (text[0] == '2' && ((i == 1 && c != '0') || (i == 2 && c > '7'))) return false;
      }
    } else if (i < month) {
      if (rule.kind == SeparatorRule::kFixed && c != rule.separator[i - yearDigits]) return false;
    } else if (i < secondSeparator) {
      if (!IsDigit(c)) return false;
      if (i == month && c > '1') return false;  // 00 to 15
      if (i == month + 1 && text[month] == '1' && c > '5') return false;
    } else if (i < day) {
      if (c != text[yearDigits + (i - secondSeparator)]) return false;  // the same separator
    } else {
      if (!IsDigit(c)) return false;
      if (i == day && c > '3') return false;  // 00 to 31
      if (i == day + 1 && text[day] == '3' && c > '1') return false;
    }
  }
  if (k >= 2 && rule.kind != SeparatorRule::kFixed && text.size() > yearDigits) {
    // One UTF-8 character of k bytes, as far as the text goes.
    const std::string_view separator = text.substr(yearDigits, k);
    if (Utf8SequenceLength(separator) != k) return false;
  }
  return true;
}

// Whether `text` is a date text (`whole`) or the beginning of one that the rule allows.
bool FitsDate(std::string_view text, bool whole, const SeparatorRule& rule) {
  if (whole && rule.kind == SeparatorRule::kNoDate) return false;
  for (std::size_t yearDigits = 2; yearDigits <= 3; ++yearDigits) {
    for (std::size_t k = 0; k <= kMostSeparatorBytes; ++k) {
      if (rule.kind == SeparatorRule::kFixed && k != rule.separator.size()) continue;
      const std::size_t length = yearDigits + 4 + 2 * k;
      if (whole ? text.size() != length : text.size() > length) continue;
      if (FitsDateShape(text, yearDigits, k, rule)) return true;
    }
  }
  return false;
}

// The separator of a whole date text of `length` bytes (odd lengths have three digits of year).
std::string_view DateSeparator(std::string_view date) {
  const std::size_t yearDigits = date.size() % 2 == 0 ? 2 : 3;
  return date.substr(yearDigits, (date.size() - yearDigits - 4) / 2);
}

bool FitsCount(std::string_view text, bool whole) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.size() > kMostCountDigits) return false;
  for (char c : digits) {
    if (!IsDigit(c)) return false;
  }
  if (!digits.empty() && digits[0] == '0' && (negative || digits.size() > 1)) return false;
  return !whole || !digits.empty();
}

bool FitsMissing(std::string_view text, bool whole) {
  return whole ? text == kMissingInfo : kMissingInfo.starts_with(text);
}

bool FitsCode(CodeForm form, std::string_view text, bool whole, const SeparatorRule& rule) {
  switch (form) {
    case CodeForm::kDate:
      return FitsDate(text, whole, rule);
    case CodeForm::kDateOrMissing:
      return FitsMissing(text, whole) || FitsDate(text, whole, rule);
    case CodeForm::kCount:
      return FitsCount(text, whole);
  }
  return false;
}

// The whole texts of each form in a tail, by the position they end at: bit L of a mask says
// that the L bytes before that position are one.
class TailTexts {
 public:
  explicit TailTexts(std::string_view tail) : tail_(tail) {
    const SeparatorRule any;
    for (std::size_t end = 1; end <= tail.size(); ++end) {
      for (std::size_t length = kShortestDate; length <= kLongestDate && length <= end; ++length) {
        if (FitsDate(tail.substr(end - length, length), true, any)) dates_[end] |= 1u << length;
      }
      for (std::size_t length = 1; length <= kLongestCount && length <= end; ++length) {
        if (FitsCount(tail.substr(end - length, length), true)) counts_[end] |= 1u << length;
      }
      missing_[end] = end >= kMissingInfo.size() &&
                      tail.substr(end - kMissingInfo.size(), kMissingInfo.size()) == kMissingInfo;
    }
  }

  // The lengths of the texts of `form` ending at `end` that the rule allows.
  std::uint32_t Lengths(CodeForm form, std::size_t end, const SeparatorRule& rule) const {
    if (form == CodeForm::kCount) return counts_[end];
    std::uint32_t lengths = 0;
    if (rule.kind != SeparatorRule::kNoDate) {
      for (std::size_t length = kShortestDate; length <= kLongestDate; ++length) {
        if ((dates_[end] >> length & 1u) == 0) continue;
        if (rule.kind == SeparatorRule::kAny ||
            DateSeparator(tail_.substr(end - length, length)) == rule.separator) {
          lengths |= 1u << length;
        }
      }
    }
    if (form == CodeForm::kDateOrMissing && missing_[end]) lengths |= 1u << kMissingInfo.size();
    return lengths;
  }

  // Every separator a whole date in the tail has, once each.
  std::vector<std::string_view> Separators() const {
    std::vector<std::string_view> found;
    for (std::size_t end = 1; end <= tail_.size(); ++end) {
      for (std::size_t length = kShortestDate; length <= kLongestDate; ++length) {
        if ((dates_[end] >> length & 1u) == 0) continue;
        const std::string_view separator = DateSeparator(tail_.substr(end - length, length));
        bool known = false;
        for (std::string_view s : found) known = known || s == separator;
        if (!known) found.push_back(separator);
      }
    }
    return found;
  }

 private:
  std::string_view tail_;
  std::array<std::uint32_t, kStampTailLength + 1> dates_{};
  std::array<std::uint32_t, kStampTailLength + 1> counts_{};
  std::array<bool, kStampTailLength + 1> missing_{};
};

}  // namespace

StampMatcher::StampMatcher(std::string_view templateBytes) {
  // The compact form holds only the codes that give text and only as far as 255 bytes reach.
  CompactTemplate compact;
  compact.Feed(templateBytes);
  const std::string& bytes = compact.Bytes();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kCodeCharacter) {
      const CodeForm form = FormOf(*FindTemplateCode(bytes[++i]));
      if (form != CodeForm::kCount) ++dateCodes_;
      elements_.push_back({false, form, {}});
    } else {
      if (elements_.empty() || !elements_.back().literal) {
        elements_.push_back({true, CodeForm::kCount, {}});
      }
      elements_.back().bytes += bytes[i];
    }
  }
}

std::size_t StampMatcher::SuffixLength(std::string_view tail) const {
  if (elements_.empty()) return 0;
  if (tail.size() > kStampTailLength) tail = tail.substr(tail.size() - kStampTailLength);
  const std::size_t n = tail.size();
  const TailTexts texts(tail);

  // One pass per separator the text's dates could share; with one date code at most, one pass
  // for them all.
  std::vector<SeparatorRule> rules;
  if (dateCodes_ <= 1) {
    rules.push_back({SeparatorRule::kAny, {}});
  } else {
    rules.push_back({SeparatorRule::kNoDate, {}});
    for (std::string_view separator : texts.Separators()) {
      rules.push_back({SeparatorRule::kFixed, separator});
    }
  }

  std::size_t longest = 0;
  for (const SeparatorRule& rule : rules) {
    // A whole text: from the end backwards, the positions where the rest of the tail is what
    // the elements from this one on can give.
    Positions at;
    at.set(n);
    for (std::size_t e = elements_.size(); e-- > 0 && at.any();) {
      const Element& element = elements_[e];
      Positions before;
      for (std::size_t end = 0; end <= n; ++end) {
        if (!at[end]) continue;
        if (element.literal) {
          const std::size_t length = element.bytes.size();
          if (length <= end && tail.substr(end - length, length) == element.bytes) {
            before.set(end - length);
          }
          continue;
        }
        const std::uint32_t lengths = texts.Lengths(element.form, end, rule);
        for (std::size_t length = 1; length <= kLongestCount; ++length) {
          if (lengths >> length & 1u) before.set(end - length);
        }
      }
      at = before;
    }
    for (std::size_t start = 0; start < n; ++start) {
      if (at[start]) {
        longest = std::max(longest, n - start);
        break;
      }
    }

    // A text cut at 255 bytes: the last 255 bytes begin a text the elements can give. From the
    // front, the positions the elements so far can reach; the cut falls where the rest of the
    // tail is the beginning of the next element's text.
    if (n < kStampTailLength || longest == n) continue;
    Positions reached;
    reached.set(0);
    bool cut = false;
    for (std::size_t e = 0; e < elements_.size() && !cut && reached.any(); ++e) {
      const Element& element = elements_[e];
      Positions after;
      for (std::size_t start = 0; start <= n && !cut; ++start) {
        if (!reached[start]) continue;
        const std::string_view rest = tail.substr(start);
        cut = element.literal ? std::string_view(element.bytes).starts_with(rest)
                              : FitsCode(element.form, rest, false, rule);
        if (element.literal) {
          const std::size_t end = start + element.bytes.size();
          if (end <= n && tail.substr(start, element.bytes.size()) == element.bytes) after.set(end);
          continue;
        }
        for (std::size_t end = start + 1; end <= n && end <= start + kLongestCount; ++end) {
          if (texts.Lengths(element.form, end, rule) >> (end - start) & 1u) after.set(end);
        }
      }
      reached = after;
    }
    if (cut || reached[n]) longest = n;
  }
  return longest;
}

}  // namespace veskar
