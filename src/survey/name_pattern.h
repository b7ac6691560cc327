// MS-DOS search patterns, matched against a whole long name.
#pragma once

#include <string_view>

namespace veskar {

// '*' matches any run of characters (dots included), '?' exactly one; letters compare without
// regard to ASCII case. A pattern ending in ".*" also matches a name without that extension, so
// "*.*" matches every name and "*.NFO" matches "readme.nfo" but not "readme.nfox".
bool MatchesPattern(std::string_view pattern, std::string_view name);

// A pattern looked at once for the names of a whole directory: the survey's own patterns (a
// plain name, '*' before a plain end, every name) then cost a comparison or two a name.
class NamePattern {
 public:
  // `pattern` must outlive this.
  explicit NamePattern(std::string_view pattern);
  bool Matches(std::string_view name) const;

 private:
  enum class Form { kEveryName, kPlainName, kPlainEnd, kWildcards };
  std::string_view pattern_;
  Form form_;
};

}  // namespace veskar
