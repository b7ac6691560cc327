// MS-DOS search patterns against a plain recursive matcher of the same rules: '*' matches any
// run of bytes (none included), '?' exactly one byte, any other byte itself without regard to
// ASCII letter case; a pattern ending in ".*" also matches what it matches without those two.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "survey/name_pattern.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_name_pattern: %s\n", what);
    std::abort();
  }
}

unsigned char Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

unsigned char Upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Does pattern[p..] match name[n..]? Memoised, so every pair is worked out once.
class Matcher {
 public:
  Matcher(const std::string& pattern, const std::string& name)
      : pattern_(pattern), name_(name), memo_((pattern.size() + 1) * (name.size() + 1), -1) {}

  bool From(std::size_t p, std::size_t n) {
    signed char& known = memo_[p * (name_.size() + 1) + n];
    if (known < 0) known = Work(p, n) ? 1 : 0;
    return known == 1;
  }

 private:
  bool Work(std::size_t p, std::size_t n) {
    if (p == pattern_.size()) return n == name_.size();
    const auto c = static_cast<unsigned char>(pattern_[p]);
    if (c == '*') return From(p + 1, n) || (n < name_.size() && From(p, n + 1));
    if (n == name_.size()) return false;
    if (c == '?' || Lower(c) == Lower(static_cast<unsigned char>(name_[n]))) {
      return From(p + 1, n + 1);
    }
    return false;
  }

  const std::string& pattern_;
  const std::string& name_;
  std::vector<signed char> memo_;
};

bool Reference(const std::string& pattern, const std::string& name) {
  if (Matcher(pattern, name).From(0, 0)) return true;
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
    return Matcher(pattern.substr(0, pattern.size() - 2), name).From(0, 0);
  }
  return false;
}

std::string Mapped(std::string text, unsigned char (*map)(unsigned char)) {
  for (char& c : text) c = static_cast<char>(map(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string pattern = input.ConsumeRandomLengthString(64);
  const std::string name = input.ConsumeRandomLengthString(512);

  const bool got = veskar::MatchesPattern(pattern, name);
  Check(got == Reference(pattern, name), "match differs from the reference");
  Check(veskar::MatchesPattern(pattern, Mapped(name, Upper)) == got, "upper-case name differs");
  Check(veskar::MatchesPattern(Mapped(pattern, Lower), name) == got, "lower-case pattern differs");
  Check(veskar::MatchesPattern("*.*", name), "*.* misses a name");
  Check(veskar::MatchesPattern(name, name) || name.find_first_of("*?") != std::string::npos,
        "a name without wildcards does not match itself");
  return 0;
}
