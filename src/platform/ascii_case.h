// Names compared as the MS-DOS file system compares them: ASCII letters without regard to case,
// every other byte as it is. The one case fold of the program: the survey's name patterns and
// the hosts' look-ups of a name in another letter case use it alike.
#pragma once

#include <cstddef>
#include <string_view>

namespace veskar {

// 'A' to 'Z' as 'a' to 'z'; every other byte as it is (UTF-8 bytes included).
constexpr char FoldAsciiCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

}  // namespace veskar
