// MS-DOS search patterns, matched against a whole long name.
#pragma once

#include <string_view>

namespace veskar {

// '*' matches any run of characters (dots included), '?' exactly one; letters compare without
// regard to ASCII case. A pattern ending in ".*" also matches a name without that extension, so
// "*.*" matches every name and "*.NFO" matches "readme.nfo" but not "readme.nfox".
bool MatchesPattern(std::string_view pattern, std::string_view name);

}  // namespace veskar
