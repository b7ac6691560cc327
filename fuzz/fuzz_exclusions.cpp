// Exclusion patterns against a plain recursive matcher of the same rules, over the whole path
// at once rather than name by name: '*' matches any run of characters but '/', '?' one character
// but '/', "[...]" one character but '/' of its set (a set must end before the next '/', else the
// '[' is plain), anything else itself (escaped by a backslash on POSIX); a run of '/' matches one
// '/'. A pattern with a leading '/' matches the whole path, any other the path or the part of it
// after one of its '/'. Characters are UTF-8 sequences, or single bytes where the bytes are not
// UTF-8. With the Windows rules, '\' is '/' and A to Z match a to z.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "run/exclusions.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_exclusions: %s\n", what);
    std::abort();
  }
}

struct Character {
  char32_t value;      // a code point, or 0x110000 + the byte where the bytes are not UTF-8
  std::size_t length;  // in bytes
};

// UTF-8 by its definition: a lead byte gives the length, every further byte is 10xxxxxx, and
// the value needs that length (no shorter form would do), is no surrogate, and is at most U+10FFFF.
std::vector<Character> Characters(std::string_view text) {
  std::vector<Character> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80                   ? 1
                         : lead >= 0xF0 && lead < 0xF8 ? 4
                         : lead >= 0xE0                ? 3
                         : lead >= 0xC0                ? 2
                                                       : 0;
    char32_t value = length == 1   ? lead
                     : length == 2 ? lead & 0x1F
                     : length == 3 ? lead & 0x0F
                                   : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      value = (value << 6) | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid &&
        (value < least[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)) {
      valid = false;
    }
    if (valid) {
      out.push_back({value, length});
    } else {
      out.push_back({static_cast<char32_t>(0x110000 + lead), 1});
    }
    i += out.back().length;
  }
  return out;
}

char32_t Lower(char32_t c) {
  return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}
char32_t Upper(char32_t c) {
  return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

bool InNamedClass(std::u32string_view name, char32_t c, bool& known) {
  known = true;
  const bool ascii = c < 0x80;
  const bool digit = c >= '0' && c <= '9', lower = c >= 'a' && c <= 'z',
             upper = c >= 'A' && c <= 'Z';
  const bool punct = ascii && c > 0x20 && c < 0x7F && !digit && !lower && !upper;
  if (name == U"alnum") return digit || lower || upper;
  if (name == U"alpha") return lower || upper;
  if (name == U"blank") return c == ' ' || c == '\t';
  if (name == U"cntrl") return c < 0x20 || c == 0x7F;
  if (name == U"digit") return digit;
  if (name == U"graph") return digit || lower || upper || punct;
  if (name == U"lower") return lower;
  if (name == U"print") return digit || lower || upper || punct || c == ' ';
  if (name == U"punct") return punct;
  if (name == U"space")
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  if (name == U"upper") return upper;
  if (name == U"xdigit") return digit || (Lower(c) >= 'a' && Lower(c) <= 'f');
  known = false;
  return false;
}

// One element of a pattern: a separator, or a character, escaped or not.
struct Item {
  bool separator = false;
  bool escaped = false;
  char32_t value = 0;
  bool Is(char32_t c) const { return !separator && !escaped && value == c; }
};

class Reference {
 public:
  Reference(std::vector<Item> items, std::vector<char32_t> path, bool ignoreCase)
      : items_(std::move(items)),
        path_(std::move(path)),
        ignoreCase_(ignoreCase),
        memo_((items_.size() + 1) * (path_.size() + 1), -1) {}

  bool From(std::size_t p, std::size_t n) {
    signed char& known = memo_[p * (path_.size() + 1) + n];
    if (known < 0) known = Work(p, n) ? 1 : 0;
    return known == 1;
  }

 private:
  bool Same(char32_t a, char32_t b) const {
    return a == b || (ignoreCase_ && Lower(a) == Lower(b));
  }

  // The set that begins with the '[' at items_[p], tried on c: whether it is a set at all, where
  // it ends, and whether c is in it.
  bool Set(std::size_t p, char32_t c, std::size_t& end, bool& in) const {
    std::size_t i = p + 1;
    bool negated = false;
    if (i < items_.size() && (items_[i].Is('!') || items_[i].Is('^'))) {
      negated = true;
      ++i;
    }
    const char32_t other = ignoreCase_ ? (Lower(c) == c ? Upper(c) : Lower(c)) : c;
    bool found = false;
    for (bool first = true; i < items_.size() && !items_[i].separator; first = false) {
      if (!first && items_[i].Is(']')) {
        end = i + 1;
        in = found != negated;
        return true;
      }
      if (items_[i].Is('[') && i + 1 < items_.size() && items_[i + 1].Is(':')) {
        std::u32string name;
        std::size_t k = i + 2;
        while (k < items_.size() && !items_[k].separator && !items_[k].escaped &&
               items_[k].value != ':') {
          name += items_[k++].value;
        }
        bool known = false;
        if (k + 1 < items_.size() && items_[k].Is(':') && items_[k + 1].Is(']')) {
          const bool hit = InNamedClass(name, c, known) || InNamedClass(name, other, known);
          if (known) {
            found = found || hit;
            i = k + 2;
            continue;
          }
        }
      }
      const char32_t low = items_[i].value;
      char32_t high = low;
      if (i + 2 < items_.size() && items_[i + 1].Is('-') && !items_[i + 2].separator &&
          !items_[i + 2].Is(']')) {
        high = items_[i + 2].value;
        i += 2;
      }
      ++i;
      found = found || (c >= low && c <= high) || (other >= low && other <= high);
    }
    return false;
  }

  bool Work(std::size_t p, std::size_t n) {
    const bool more = n < path_.size();
    if (p == items_.size()) return !more;
    const Item& item = items_[p];
    if (item.separator) {
      std::size_t q = p;
      while (q < items_.size() && items_[q].separator) ++q;
      return more && path_[n] == '/' && From(q, n + 1);
    }
    const bool inName = more && path_[n] != '/';
    if (item.Is('*')) return From(p + 1, n) || (inName && From(p, n + 1));
    if (item.Is('?')) return inName && From(p + 1, n + 1);
    if (item.Is('[')) {
      std::size_t end = 0;
      bool in = false;
      if (Set(p, inName ? path_[n] : 0, end, in)) return inName && in && From(end, n + 1);
    }
    return inName && Same(item.value, path_[n]) && From(p + 1, n + 1);
  }

  std::vector<Item> items_;
  std::vector<char32_t> path_;
  bool ignoreCase_;
  std::vector<signed char> memo_;
};

std::vector<char32_t> Values(std::string_view text) {
  std::vector<char32_t> out;
  for (const Character& c : Characters(text)) out.push_back(c.value);
  return out;
}

// Whether `pattern` leaves out `path` (its names joined by single '/'); `empty` when the pattern
// names no directory.
bool ReferenceExcludes(std::string pattern, const std::string& path, veskar::ExclusionRules rules,
                       bool& empty) {
  if (rules.backslashSeparates) {
    for (char& c : pattern) {
      if (c == '\\') c = '/';
    }
  }
  std::vector<Item> items;
  const std::vector<char32_t> chars = Values(pattern);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == '/') {
      items.push_back({true, false, 0});
    } else if (!rules.backslashSeparates && chars[i] == '\\' && i + 1 < chars.size()) {
      ++i;
      items.push_back(chars[i] == '/' ? Item{true, false, 0} : Item{false, true, chars[i]});
    } else {
      items.push_back({false, false, chars[i]});
    }
  }
  const bool anchored = !items.empty() && items.front().separator;
  while (!items.empty() && items.front().separator) items.erase(items.begin());
  while (!items.empty() && items.back().separator) items.pop_back();
  empty = items.empty();
  if (empty || path.empty()) return false;

  const std::vector<char32_t> whole = Values(path);
  for (std::size_t start = 0; start < whole.size(); ++start) {
    if (start > 0 && whole[start - 1] != '/') continue;
    if (Reference(items, {whole.begin() + static_cast<std::ptrdiff_t>(start), whole.end()},
                  rules.ignoreCase)
            .From(0, 0)) {
      return true;
    }
    if (anchored) break;
  }
  return false;
}

// The names of `text` (split at '/', and at '\' with the Windows rules), empty ones dropped.
std::vector<std::string> Names(const std::string& text, bool backslashSeparates) {
  std::vector<std::string> names(1);
  for (const char c : text) {
    if (c == '/' || (backslashSeparates && c == '\\')) {
      if (!names.back().empty()) names.emplace_back();
    } else {
      names.back() += c;
    }
  }
  if (names.back().empty()) names.pop_back();
  return names;
}

std::string Joined(const std::vector<std::string>& names, char separator) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += separator;
    out += name;
  }
  return out;
}

bool Excludes(const std::string& pattern, const std::string& path, veskar::ExclusionRules rules,
              veskar::PatternFault& fault) {
  veskar::Exclusions exclusions(rules);
  fault = exclusions.Add(pattern);
  return exclusions.Excludes(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  veskar::ExclusionRules rules;
  rules.ignoreCase = rules.backslashSeparates = input.ConsumeBool();
  const std::string first = input.ConsumeRandomLengthString(64);
  const std::string second = input.ConsumeRandomLengthString(64);
  const std::vector<std::string> names =
      Names(input.ConsumeRandomLengthString(256), rules.backslashSeparates);
  const std::string path = Joined(names, '/');

  veskar::PatternFault fault;
  bool empty = false;
  const bool got = Excludes(first, path, rules, fault);
  Check(got == ReferenceExcludes(first, path, rules, empty), "match differs from the reference");
  Check((fault == veskar::PatternFault::kEmpty) == empty, "fault differs from the reference");
  Check(Excludes(first, "/" + path + "//", rules, fault) == got, "extra '/' in the path matter");
  if (rules.backslashSeparates) {
    Check(Excludes(first, Joined(names, '\\'), rules, fault) == got, "'\\' is not '/'");
    std::string upper = path;
    for (char& c : upper) c = static_cast<char>(Upper(static_cast<unsigned char>(c)));
    Check(Excludes(first, upper, rules, fault) == got, "upper-case path differs");
  }

  // Several patterns: a path is left out when any one of them leaves it out.
  veskar::Exclusions both(rules);
  both.Add(first);
  both.Add(second);
  Check(both.Excludes(path) == (got || Excludes(second, path, rules, fault)),
        "two patterns are not either of them");

  // A name with every character made plain matches itself, at any depth.
  if (!names.empty() && !rules.backslashSeparates) {
    std::string plain;
    std::size_t at = 0;
    for (const Character& c : Characters(names.back())) {
      plain += '\\';
      plain += names.back().substr(at, c.length);
      at += c.length;
    }
    Check(Excludes(plain, path, rules, fault), "a name made plain does not match itself");
  }
  return 0;
}
