#include "update/stamp_match.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "survey/survey.h"
#include "update/utf8_text.h"

namespace veskar {

namespace {

constexpr std::size_t kMostSeparatorBytes = 4;
constexpr std::size_t kLongestCount = 20;  // "-9223372036854775808"
constexpr std::size_t kMostCountDigits = 19;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `text` fits, as far as it goes, a date of `yearDigits` digits of year and separators
// of `k` bytes (`text` is no longer than such a date). `separator`, when given, is the one the
// date must have; else any one byte, or one UTF-8 character of k bytes.
bool FitsDateShape(std::string_view text, std::size_t yearDigits, std::size_t k,
                   const std::string_view* separator) {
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
      if (separator != nullptr && c != (*separator)[i - yearDigits]) return false;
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
  if (separator == nullptr && k >= 2 && text.size() > yearDigits) {
    if (Utf8SequenceLength(text.substr(yearDigits, k)) != k) return false;
  }
  return true;
}

// Whether `text` is a whole date text (`whole`) or the beginning of one; `separator` as above.
bool FitsDate(std::string_view text, bool whole, const std::string_view* separator) {
  for (std::size_t yearDigits = 2; yearDigits <= 3; ++yearDigits) {
    for (std::size_t k = 0; k <= kMostSeparatorBytes; ++k) {
      if (separator != nullptr && k != separator->size()) continue;
      const std::size_t length = yearDigits + 4 + 2 * k;
      if (whole ? text.size() != length : text.size() > length) continue;
      if (FitsDateShape(text, yearDigits, k, separator)) return true;
    }
  }
  return false;
}

// The lengths a date text can have: with a separator of `k` bytes, or (-1) of any.
std::uint32_t DateLengths(int k) {
  std::uint32_t lengths = 0;
  for (std::size_t bytes = 0; bytes <= kMostSeparatorBytes; ++bytes) {
    if (k < 0 || bytes == static_cast<std::size_t>(k)) lengths |= 3u << (6 + 2 * bytes);
  }
  return lengths;
}

// The separator of a whole date text (an odd length has three digits of year).
std::string_view DateSeparatorOf(std::string_view date) {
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

// One way of reading the tail so far: a position, and the separator the dates read so far
// have, which every other date of the text must have too (one run made it).
struct Reading {
  std::size_t at;
  std::size_t separatorAt = 0;
  std::size_t separatorLength = 0;
  bool bound = false;  // a date has been read
};

class TailReader {
 public:
  explicit TailReader(std::string_view tail) : tail_(tail) {}

  std::string_view Separator(const Reading& r) const {
    return tail_.substr(r.separatorAt, r.separatorLength);
  }

  // The readings one step on from `r` over a code of `form` whose text is the `length` bytes
  // at `start`; none when those bytes are no such text.
  void Step(const Reading& r, CodeForm form, std::size_t start, std::size_t length, std::size_t at,
            std::vector<Reading>& out) const {
    const std::string_view text = tail_.substr(start, length);
    if (form == CodeForm::kCount) {
      if (FitsCount(text, true)) out.push_back({at, r.separatorAt, r.separatorLength, r.bound});
      return;
    }
    if (form == CodeForm::kDateOrMissing && FitsMissing(text, true)) {
      out.push_back({at, r.separatorAt, r.separatorLength, r.bound});
    }
    const std::string_view separator = Separator(r);
    if (!FitsDate(text, true, r.bound ? &separator : nullptr)) return;
    const std::string_view found = DateSeparatorOf(text);
    out.push_back(
        {at, start + static_cast<std::size_t>(found.data() - text.data()), found.size(), true});
  }

  // The lengths a code's text can have for reading `r`.
  static std::uint32_t Lengths(const Reading& r, CodeForm form) {
    if (form == CodeForm::kCount) return (2u << kLongestCount) - 2;  // 1 to 20
    std::uint32_t lengths = DateLengths(r.bound ? static_cast<int>(r.separatorLength) : -1);
    if (form == CodeForm::kDateOrMissing) lengths |= 1u << kMissingInfo.size();
    return lengths;
  }

  // Each reading once: the same position and separator read two ways go on alike.
  void Distinct(std::vector<Reading>& readings) const {
    const auto key = [&](const Reading& r) { return std::tuple(r.at, r.bound, Separator(r)); };
    std::sort(readings.begin(), readings.end(),
              [&](const Reading& a, const Reading& b) { return key(a) < key(b); });
    readings.erase(
        std::unique(readings.begin(), readings.end(),
                    [&](const Reading& a, const Reading& b) { return key(a) == key(b); }),
        readings.end());
  }

 private:
  std::string_view tail_;
};

}  // namespace

StampMatcher::StampMatcher(std::string_view templateBytes) {
  // The compact form holds only the codes that give text and only as far as 255 bytes reach.
  CompactTemplate compact;
  compact.Feed(templateBytes);
  const std::string& bytes = compact.Bytes();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kCodeCharacter) {
      elements_.push_back({false, FormOf(*FindTemplateCode(bytes[++i])), {}});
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
  const TailReader reader(tail);

  // A whole text: from the end backwards, the positions from which the rest of the tail is
  // what the elements from this one on can give; the text is the longest.
  std::vector<Reading> readings{{n}}, next;
  for (std::size_t e = elements_.size(); e-- > 0 && !readings.empty();) {
    const Element& element = elements_[e];
    next.clear();
    for (const Reading& r : readings) {
      if (element.literal) {
        const std::size_t length = element.bytes.size();
        if (length <= r.at && tail.substr(r.at - length, length) == element.bytes) {
          next.push_back({r.at - length, r.separatorAt, r.separatorLength, r.bound});
        }
        continue;
      }
      const std::uint32_t lengths = TailReader::Lengths(r, element.form);
      for (std::size_t length = 1; length <= r.at && length <= kLongestCount; ++length) {
        if (lengths >> length & 1u) {
          reader.Step(r, element.form, r.at - length, length, r.at - length, next);
        }
      }
    }
    reader.Distinct(next);
    readings.swap(next);
  }
  std::size_t longest = 0;
  for (const Reading& r : readings) longest = std::max(longest, n - r.at);
  if (longest == n || n < kStampTailLength) return longest;

  // A text cut at 255 bytes: the last 255 bytes begin a text the template can give. From the
  // front, the positions the elements so far can reach; the cut falls where the rest of the
  // tail begins the next element's text.
  readings.assign(1, {0});
  for (const Element& element : elements_) {
    next.clear();
    for (const Reading& r : readings) {
      const std::string_view rest = tail.substr(r.at);
      if (element.literal) {
        if (std::string_view(element.bytes).starts_with(rest)) return n;
        if (tail.substr(r.at, element.bytes.size()) == element.bytes) {
          next.push_back({r.at + element.bytes.size(), r.separatorAt, r.separatorLength, r.bound});
        }
        continue;
      }
      const std::string_view separator = reader.Separator(r);
      if (FitsCount(rest, false) && element.form == CodeForm::kCount) return n;
      if (element.form != CodeForm::kCount &&
          (FitsDate(rest, false, r.bound ? &separator : nullptr) ||
           (element.form == CodeForm::kDateOrMissing && FitsMissing(rest, false)))) {
        return n;
      }
      const std::uint32_t lengths = TailReader::Lengths(r, element.form);
      for (std::size_t length = 1; length <= rest.size() && length <= kLongestCount; ++length) {
        if (lengths >> length & 1u) {
          reader.Step(r, element.form, r.at, length, r.at + length, next);
        }
      }
    }
    reader.Distinct(next);
    readings.swap(next);
    if (readings.empty()) break;
  }
  return longest;
}

}  // namespace veskar
