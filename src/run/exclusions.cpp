#include "run/exclusions.h"

#include <array>
#include <utility>

namespace veskar {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// A byte that is not part of a well-formed UTF-8 sequence stands for itself, above every code
// point, so that it matches only itself (or a range of such bytes).
constexpr char32_t kStrayByte = 0x110000;

struct Decoded {
  char32_t character;
  std::size_t length;  // in bytes
};

// The character that begins at text[at]: a well-formed UTF-8 sequence (no overlong form, no
// surrogate, nothing past U+10FFFF), else that one byte.
Decoded DecodeAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const Decoded stray{kStrayByte + lead, 1};
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's bounds
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return stray;
  }
  if (text.size() - at < length) return stray;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if (next < low || next > high) return stray;
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

char32_t Lower(char32_t c) {
  return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}
char32_t Upper(char32_t c) {
  return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// The C locale's character classes, by their number in this list (0 is none).
constexpr std::array<std::string_view, 12> kClassNames = {"alnum", "alpha", "blank", "cntrl",
                                                          "digit", "graph", "lower", "print",
                                                          "punct", "space", "upper", "xdigit"};

int ClassNamed(std::string_view name) {
  for (std::size_t i = 0; i < kClassNames.size(); ++i) {
    if (kClassNames[i] == name) return static_cast<int>(i) + 1;
  }
  return 0;
}

bool InClass(int characterClass, char32_t c) {
  if (c > 0x7F) return false;
  const bool digit = c >= '0' && c <= '9';
  const bool lower = c >= 'a' && c <= 'z';
  const bool upper = c >= 'A' && c <= 'Z';
  const bool graph = c > 0x20 && c < 0x7F;
  switch (characterClass) {
    case 1:
      return digit || lower || upper;
    case 2:
      return lower || upper;
    case 3:
      return c == ' ' || c == '\t';
    case 4:
      return c < 0x20 || c == 0x7F;
    case 5:
      return digit;
    case 6:
      return graph;
    case 7:
      return lower;
    case 8:
      return graph || c == ' ';
    case 9:
      return graph && !digit && !lower && !upper;
    case 10:
      return c == ' ' || (c >= '\t' && c <= '\r');
    case 11:
      return upper;
    case 12:
      return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    default:
      return false;
  }
}

}  // namespace

Exclusions::Exclusions(ExclusionRules rules) : rules_(rules) {}

PatternFault Exclusions::Add(std::string_view text) {
  const bool escapes = !rules_.backslashSeparates;
  const auto separates = [&](char c) { return c == '/' || (c == '\\' && !escapes); };

  // The names between the separators; an escaped '/' separates too, as nothing else could match
  // it. A '[' whose ']' would lie past a separator is a plain '[', as in the shell.
  Pattern pattern;
  std::vector<std::string> names;
  std::string current;
  bool leading = true;
  for (std::size_t i = 0; i < text.size();) {
    bool separator = separates(text[i]);
    std::size_t step = 1;
    if (escapes && text[i] == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == '/') {
        separator = true;
      } else {
        current += text[i];
        current += text[i + 1];
      }
      step = 2;
    } else if (!separator) {
      current += text[i];
    }
    if (separator) {
      if (leading) pattern.anchored = true;
      if (!current.empty()) names.push_back(std::exchange(current, {}));
    } else {
      leading = false;
    }
    i += step;
  }
  if (!current.empty()) names.push_back(std::move(current));
  if (names.empty()) return PatternFault::kEmpty;

  // A member of a set at raw[i], escaped or not, and the index after it.
  const auto member = [&](std::string_view raw, std::size_t i, char32_t& c) {
    if (escapes && raw[i] == '\\' && i + 1 < raw.size()) ++i;
    const Decoded d = DecodeAt(raw, i);
    c = d.character;
    return i + d.length;
  };
  // The set that begins after the '[' at raw[at - 1], and the index after its ']'; kNone when
  // the name has no ']' to end it.
  const auto parseSet = [&](std::string_view raw, std::size_t at, Token& set) {
    set.kind = Token::Kind::kSet;
    std::size_t i = at;
    if (i < raw.size() && (raw[i] == '!' || raw[i] == '^')) {
      set.negated = true;
      ++i;
    }
    for (bool first = true; i < raw.size(); first = false) {
      if (raw[i] == ']' && !first) return i + 1;
      if (raw[i] == '[' && i + 1 < raw.size() && raw[i + 1] == ':') {
        const std::size_t close = raw.find(":]", i + 2);
        if (close != kNone) {
          if (const int k = ClassNamed(raw.substr(i + 2, close - i - 2)); k != 0) {
            set.set.push_back({0, 0, k});
            i = close + 2;
            continue;
          }
        }
      }
      char32_t low = 0;
      i = member(raw, i, low);
      char32_t high = low;
      if (i + 1 < raw.size() && raw[i] == '-' && raw[i + 1] != ']') i = member(raw, i + 1, high);
      set.set.push_back({low, high, 0});
    }
    return kNone;
  };

  for (const std::string& rawName : names) {
    const std::string_view raw = rawName;
    Name name;
    for (std::size_t i = 0; i < raw.size();) {
      Token token;
      if (raw[i] == '*') {
        if (name.empty() || name.back().kind != Token::Kind::kRun) {
          token.kind = Token::Kind::kRun;
          name.push_back(std::move(token));
        }
        ++i;
        continue;
      }
      if (raw[i] == '?') {
        token.kind = Token::Kind::kAny;
        name.push_back(std::move(token));
        ++i;
        continue;
      }
      if (raw[i] == '[') {
        if (const std::size_t end = parseSet(raw, i + 1, token); end != kNone) {
          name.push_back(std::move(token));
          i = end;
          continue;
        }
        token = Token{};
      }
      if (escapes && raw[i] == '\\' && i + 1 < raw.size()) ++i;
      const Decoded d = DecodeAt(raw, i);
      token.character = d.character;
      name.push_back(std::move(token));
      i += d.length;
    }
    pattern.names.push_back(std::move(name));
  }
  patterns_.push_back(std::move(pattern));
  return PatternFault::kNone;
}

bool Exclusions::InSet(const Token& set, char32_t c) const {
  const auto holds = [&](char32_t x) {
    for (const SetItem& item : set.set) {
      if (item.characterClass != 0 ? InClass(item.characterClass, x)
                                   : (x >= item.low && x <= item.high)) {
        return true;
      }
    }
    return false;
  };
  bool found = holds(c);
  if (!found && rules_.ignoreCase && Lower(c) != Upper(c)) {
    found = holds(c == Lower(c) ? Upper(c) : Lower(c));
  }
  return found != set.negated;
}

// Greedy, with one way back: to the last '*', which then takes one character more. As no test
// but '*' takes more than one character, that finds every match there is, in at most
// pattern x name steps (no backtracking blow-up on "*a*a*a*a").
bool Exclusions::MatchesName(const Name& name, std::string_view text) const {
  const auto matches = [&](const Token& token, char32_t c) {
    switch (token.kind) {
      case Token::Kind::kAny:
        return true;
      case Token::Kind::kSet:
        return InSet(token, c);
      case Token::Kind::kCharacter:
        return token.character == c || (rules_.ignoreCase && Lower(token.character) == Lower(c));
      case Token::Kind::kRun:
        break;
    }
    return false;
  };
  std::size_t p = 0, n = 0;
  std::size_t runP = kNone, runN = 0;
  while (n < text.size()) {
    if (p < name.size() && name[p].kind == Token::Kind::kRun) {
      runP = p++;
      runN = n;
      continue;
    }
    const Decoded d = DecodeAt(text, n);
    if (p < name.size() && matches(name[p], d.character)) {
      ++p;
      n += d.length;
    } else if (runP != kNone) {
      p = runP + 1;
      runN += DecodeAt(text, runN).length;
      n = runN;
    } else {
      return false;
    }
  }
  while (p < name.size() && name[p].kind == Token::Kind::kRun) ++p;
  return p == name.size();
}

bool Exclusions::Excludes(std::string_view path) const {
  const auto separates = [&](char c) {
    return c == '/' || (c == '\\' && rules_.backslashSeparates);
  };
  // The last name of path[0, end), and end moved to its start; empty when none is left.
  const auto previousName = [&](std::size_t& end) {
    while (end > 0 && separates(path[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !separates(path[start - 1])) --start;
    const std::string_view name = path.substr(start, end - start);
    end = start;
    return name;
  };
  for (const Pattern& pattern : patterns_) {
    std::size_t end = path.size();
    bool matched = true;
    for (auto name = pattern.names.rbegin(); matched && name != pattern.names.rend(); ++name) {
      const std::string_view text = previousName(end);
      matched = !text.empty() && MatchesName(*name, text);
    }
    if (matched && pattern.anchored) matched = previousName(end).empty();
    if (matched) return true;
  }
  return false;
}

std::vector<PatternLine> PatternLines(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  std::vector<PatternLine> lines;
  std::size_t number = 1;
  for (std::size_t at = 0; at < text.size(); ++number) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == kNone) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line[0] != '#' && line.find_first_not_of(" \t") != kNone) {
      lines.push_back({number, line});
    }
    at = end + 1;
    if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

}  // namespace veskar
