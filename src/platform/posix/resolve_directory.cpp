#include "platform/posix/resolve_directory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/descriptor.h"
#include "platform/posix/link_free_open.h"
#include "platform/posix/link_rule.h"
#include "platform/posix/path_descriptor.h"
#include "platform/posix/read_link.h"

namespace veskar::posix {

int ResolveDirectory(const std::string& path) {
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
    return open(absolute ? "/" : ".", kPathOnly | O_DIRECTORY | O_CLOEXEC);
  };

  Descriptor current(openRoot(!path.empty() && path[0] == '/'));
  if (current.get() < 0) return -1;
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
        if (LinkFreeOpenMissing(errno)) linkFreeOpens = false;
        byName = true;
      }
    }

    const std::string name = std::move(names.front());
    names.pop_front();
    if (name == ".") continue;
    Descriptor next(openat(current.get(), name.c_str(), kPathOnly | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (next.get() < 0 || fstat(next.get(), &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
      current.Reset(next.Release());
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      errno = ENOTDIR;
      return -1;
    }
    std::string target;
    if (++links > kMaxLinks || !IsTrustedLink(current.get(), st) ||
        !(kHasPathDescriptors ? ReadLinkAt(next.get(), "", target)
                              : ReadLinkAt(current.get(), name.c_str(), target))) {
      errno = ELOOP;
      return -1;
    }
    push(target);
    if (!target.empty() && target[0] == '/') {
      current.Reset(openRoot(true));
      if (current.get() < 0) return -1;
    }
    byName = false;
  }
  return openat(current.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace veskar::posix
