#include "platform/posix/subdirectories.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/posix/descriptor.h"
#include "platform/posix/file_status.h"

namespace veskar::posix {
namespace {

// O_NONBLOCK: an entry swapped for a FIFO meanwhile must not hang the open (O_DIRECTORY refuses
// it before it is opened in any case).
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// Keeps `fd` when it is the directory `identity` (`st` gets its status); otherwise closes it:
// -1, errno 0.
int KeepIfItIs(int fd, const FileIdentity& identity, struct stat& st) {
  if (fd < 0) return -1;
  Descriptor held(fd);
  if (fstat(held.get(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode) || IdentityOf(st) != identity) {
    errno = 0;
    return -1;
  }
  return held.Release();
}

}  // namespace

bool VisitSubdirectory(int dirFd, const struct dirent& entry, FileVisitor& visitor) {
  if (entry.d_name[0] == '.') return false;
  if (entry.d_type != DT_DIR && entry.d_type != DT_UNKNOWN) return false;
  if (!visitor.WantsDirectory(entry.d_name)) return entry.d_type == DT_DIR;
  // The directory's own identity, a mount's root where one is mounted on it.
  struct stat st {};
  if (fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return entry.d_type == DT_DIR;
  if (!S_ISDIR(st.st_mode)) return false;
  visitor.VisitDirectory(FoundDirectory{entry.d_name, IdentityOf(st)});
  return true;
}

int OpenSubdirectoryAt(int dirFd, std::string_view name, const FileIdentity& identity,
                       struct stat& st) {
  const std::string entry(name);
  const int fd = openat(dirFd, entry.c_str(), kDirectoryFlags);
  if (fd < 0) {
    // Gone, or no directory now (ELOOP: a link, which O_NOFOLLOW does not follow).
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) errno = 0;
    return -1;
  }
  return KeepIfItIs(fd, identity, st);
}

int OpenParentAt(int dirFd, const FileIdentity& identity, struct stat& st) {
  const int fd = openat(dirFd, "..", kDirectoryFlags);
  if (fd < 0) errno = 0;
  return KeepIfItIs(fd, identity, st);
}

std::size_t HeldDirectoryLimit() {
  constexpr std::size_t kMost = 32;
  constexpr rlim_t kKeptForTheRest = 16;  // standard streams, the append, the sanitizers' own
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMost;
  if (limit.rlim_cur <= kKeptForTheRest) return 0;
  return std::min<std::size_t>(kMost,
                               static_cast<std::size_t>(limit.rlim_cur - kKeptForTheRest) / 2);
}

}  // namespace veskar::posix
