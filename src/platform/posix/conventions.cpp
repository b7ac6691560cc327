// What users of a POSIX system expect: the help options, the line end, the manual page, '/'.
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace veskar {

std::vector<std::string_view> HelpOptions() {
  return {"--help", "-h"};
}

std::string_view TextLineEnd() {
  return "\n";
}

std::string_view ReferenceName() {
  return "veskar(1)";
}

char PathSeparator() {
  return '/';
}
bool IsPathSeparator(char c) {
  return c == '/';
}

}  // namespace veskar
