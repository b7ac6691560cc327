// Plain text work, built on every host so the tests run everywhere: the quoted directory.
#include "platform/windows/windows_command_line.h"

#include <algorithm>
#include <string_view>

namespace veskar {

std::vector<std::string> SplitQuotedDirectory(std::vector<std::string> args) {
  if (args.empty()) return args;
  const std::size_t quote = args[0].find('"');
  if (quote == std::string::npos) return args;

  // `C:\My Files" -` is cut at its quote, index 11: `C:\My Files` gets its backslash back, and
  // `rest` is ` -`, which the loop turns into the argument `-`.
  std::vector<std::string> split{args[0].substr(0, quote) + '\\'};
  const std::string_view rest = std::string_view(args[0]).substr(quote + 1);
  std::size_t at = 0;
  while (at < rest.size()) {
    const std::size_t start = rest.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // The last word has no blank after it; `min` turns that npos into the end of `rest`, which
    // ends the loop.
    const std::size_t end = std::min(rest.find_first_of(" \t", start), rest.size());
    split.emplace_back(rest.substr(start, end - start));
    at = end;
  }
  split.insert(split.end(), args.begin() + 1, args.end());
  return split;
}

}  // namespace veskar
