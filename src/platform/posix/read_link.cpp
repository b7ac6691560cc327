/*
 * Reads link targets and resolves whole paths, returning them as strings that own their text.
 */
#include "platform/posix/read_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <utility>

namespace veskar::posix {

bool ReadLinkAt(int dirFd, const char* path, std::string& target) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = readlinkat(dirFd, path, text.data(), text.size());
    if (n < 0) return false;
    // readlinkat cuts silently, so a full buffer may hold only part: 256 bytes in 256 means
    // another try with 512.
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      target = std::move(text);
      return true;
    }
    text.resize(text.size() * 2);
  }
}

std::string ResolvedPathOf(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  // Given a null buffer, realpath allocates the result with malloc.
  std::free(real);
  return result;
}

}  // namespace veskar::posix
