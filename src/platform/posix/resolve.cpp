// The way to a directory: the directory argument resolved under the link rule, a link's target
// and a path with its links resolved.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/linux.h"
#include "platform/posix/posix.h"

namespace veskar::posix {

int ResolveDirectory(uid_t user, const std::string& path) {
  constexpr int kMaxLinks = 40;  // as the kernel allows
  std::deque<std::string> names;
  // The names of `text` go before those still to walk: a link's target is walked next.
  const auto push = [&names](std::string_view text) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= text.size()) {
      const std::size_t slash = std::min(text.find('/', at), text.size());
      if (slash > at) parts.emplace_back(text.substr(at, slash - at));
      at = slash + 1;
    }
    names.insert(names.begin(), parts.begin(), parts.end());
  };
  const auto openRoot = [](bool absolute) {
    const int fd = open(absolute ? "/" : ".", kPathOnly | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? Failed() : fd;
  };

  Descriptor current(openRoot(!path.empty() && path[0] == '/'));
  if (current.get() < 0) return current.get();
  push(path);
  int links = 0;
  // Many names are taken in one call that follows no link, as long as the system has one and no
  // link turns up. Where a call fails, the names go one at a time, each link looked at by the
  // link rule, until a link has been followed; only then are many taken again.
  bool linkFreeOpens = true;
  bool byName = false;
  while (!names.empty()) {
    if (linkFreeOpens && !byName) {
      std::string piece;
      std::size_t taken = 0;
      while (taken < names.size() &&
             piece.size() + (piece.empty() ? 0 : 1) + names[taken].size() <= kLinkFreePathMax) {
        if (!piece.empty()) piece += '/';
        piece += names[taken++];
      }
      if (taken > 0) {
        const int fd = OpenLinkFreeDirectory(current.get(), piece.c_str());
        if (fd >= 0) {
          current.Reset(fd);
          names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(taken));
          continue;
        }
        if (LinkFreeOpenMissing(fd)) linkFreeOpens = false;
        byName = true;
      }
    }

    const std::string name = std::move(names.front());
    names.pop_front();
    if (name == ".") continue;
    Descriptor next(openat(current.get(), name.c_str(), kPathOnly | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return Failed();
    struct stat st {};
    if (fstat(next.get(), &st) != 0) return Failed();
    if (S_ISDIR(st.st_mode)) {
      current.Reset(next.Release());
      continue;
    }
    if (!S_ISLNK(st.st_mode)) return -ENOTDIR;
    struct stat dir {};
    if (fstat(current.get(), &dir) != 0) return Failed();
    std::string target;
    if (++links > kMaxLinks || !IsTrustedLink(user, dir, st) ||
        (kHasPathDescriptors ? ReadLinkAt(next.get(), "", target)
                             : ReadLinkAt(current.get(), name.c_str(), target)) != 0) {
      return -ELOOP;
    }
    push(target);
    if (!target.empty() && target[0] == '/') {
      current.Reset(openRoot(true));
      if (current.get() < 0) return current.get();
    }
    byName = false;
  }
  const int fd = openat(current.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? Failed() : fd;
}

int ReadLinkAt(int dirFd, const char* path, std::string& target) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = readlinkat(dirFd, path, text.data(), text.size());
    if (n < 0) return Failed();
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      target = std::move(text);
      return 0;
    }
    text.resize(text.size() * 2);
  }
}

std::string ResolvedPathOf(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  std::free(real);
  return result;
}

}  // namespace veskar::posix
