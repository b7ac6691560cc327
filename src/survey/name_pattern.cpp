/*
 * Matches file names against wildcard patterns, sorting each pattern into a form once so that
 * common ones need no wildcard search. The constructor picks the form and Matches acts on it;
 * MatchesPattern does both for a single use.
 */
#include "survey/name_pattern.h"

#include "platform/ascii_case.h"

namespace veskar {
namespace {

// Greedy wildcard match with one back-tracking point: linear in practice, never exponential.
bool MatchWildcards(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldAsciiCase(pattern[p]) == FoldAsciiCase(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // Lets the last '*' take one more character and retries: for "A*BC" and "ABBC", C fails
      // against the second B, so the '*' takes the first B and the rest matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsPlain(std::string_view text) {
  for (const char c : text) {
    if (c == '*' || c == '?') return false;
  }
  return true;
}

}  // namespace

NamePattern::NamePattern(std::string_view pattern) : pattern_(pattern) {
  if (pattern == "*.*" || pattern == "*") {
    form_ = Form::kEveryName;
  } else if (IsPlain(pattern)) {
    // An empty pattern ends here too, so the next test can read pattern[0].
    form_ = Form::kPlainName;
  } else if (pattern[0] == '*' && IsPlain(pattern.substr(1))) {
    form_ = Form::kPlainEnd;
  } else {
    form_ = Form::kWildcards;
  }
}

bool NamePattern::Matches(std::string_view name) const {
  switch (form_) {
    case Form::kEveryName:
      return true;
    case Form::kPlainName:  // "FILE_ID.DIZ": that name in any case
      return EqualIgnoringAsciiCase(pattern_, name);
    case Form::kPlainEnd: {  // "*.NFO": a name with that end
      const std::string_view end = pattern_.substr(1);
      // The size test comes first, or the subtraction below would wrap for a shorter name.
      return name.size() >= end.size() &&
             EqualIgnoringAsciiCase(end, name.substr(name.size() - end.size()));
    }
    case Form::kWildcards:
      break;
  }
  if (MatchWildcards(pattern_, name)) return true;
  // "READ*.*" fails on "README" for want of a dot, then matches as "READ*".
  if (pattern_.size() >= 2 && pattern_.substr(pattern_.size() - 2) == ".*") {
    return MatchWildcards(pattern_.substr(0, pattern_.size() - 2), name);
  }
  return false;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  return NamePattern(pattern).Matches(name);
}

}  // namespace veskar
