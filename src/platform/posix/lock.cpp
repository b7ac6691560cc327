// The locks between one user's runs on one directory (Host::LockDirectory): byte-range locks of
// one open file description (OFD locks) on a lock file only that user can reach, one byte per
// directory. The host opens the lock file at the first lock and keeps it for the rest of the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/posix.h"

namespace veskar::posix {
namespace {

// The lock file's name, in a directory of the user's own: the one it has always had, so that runs
// of earlier versions and of this one wait for each other.
constexpr char kLockFileName[] = "veskar-turns";

// Whether the directory of status `st`, on the way to the lock file's, keeps others from changing
// what the next name in it leads to: root's or the user's, and nobody else may write to it unless
// it is sticky (then nobody else can replace an entry of root's or the user's, and one of theirs is
// refused where it is found).
bool IsSteadyWay(uid_t user, const struct stat& st) {
  return S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == user) &&
         ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// Whether the status `st` is that of a directory of the user's own that nobody else may write to:
// only that user can make, replace or open what is in it.
bool IsOwnDirectory(uid_t user, const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == user && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Puts the names of `path` before those still to walk.
void PushNames(std::deque<std::string>& names, std::string_view path) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) parts.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  names.insert(names.begin(), parts.begin(), parts.end());
}

// Opens the root directory as a step of the way. A descriptor, or -errno.
int OpenRootOfTheWay(uid_t user) {
  Descriptor root(open("/", kPathOnly | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return Failed();
  struct stat st {};
  if (fstat(root.get(), &st) != 0) return Failed();
  return IsSteadyWay(user, st) ? root.Release() : -EPERM;
}

// Opens the directory of the absolute path `path` (a descriptor that names it), a name at a time
// from the root, each directory on the way a steady one (IsSteadyWay) and a symbolic link followed
// only where the link rule trusts it. A descriptor, or -errno (-EPERM where the way is not steady,
// -ELOOP for a link that is not followed).
int OpenSteadyWay(uid_t user, std::string_view path) {
  constexpr int kMaxLinks = 40;  // as the kernel allows
  Descriptor current(OpenRootOfTheWay(user));
  if (current.get() < 0) return current.get();
  std::deque<std::string> names;
  PushNames(names, path);
  int links = 0;
  while (!names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    Descriptor next(openat(current.get(), name.c_str(), kPathOnly | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return Failed();
    struct stat st {};
    if (fstat(next.get(), &st) != 0) return Failed();
    if (S_ISLNK(st.st_mode)) {
      struct stat dir {};
      std::string target;
      if (fstat(current.get(), &dir) != 0 || ++links > kMaxLinks || !IsTrustedLink(user, dir, st) ||
          ReadLinkAt(next.get(), "", target) != 0) {
        return -ELOOP;
      }
      PushNames(names, target);
      if (!target.empty() && target[0] == '/') {
        current.Reset(OpenRootOfTheWay(user));
        if (current.get() < 0) return current.get();
      }
      continue;
    }
    if (!IsSteadyWay(user, st)) return S_ISDIR(st.st_mode) ? -EPERM : -ENOTDIR;
    current.Reset(next.Release());
  }
  return current.Release();
}

// Opens the directory `names` leads to below the directory `way` (taken over), no link on the way,
// each made with mode 0700 where it is missing and `make`: the last one a directory of the user's
// own (IsOwnDirectory), the others steady ones (IsSteadyWay). A descriptor, or -errno (-EPERM where
// one is not that).
int OpenOwnBelow(uid_t user, Descriptor& way, const std::vector<std::string_view>& names,
                 bool make) {
  Descriptor current(way.Release());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name(names[i]);
    if (make && mkdirat(current.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
      return Failed();
    }
    Descriptor next(
        openat(current.get(), name.c_str(), kPathOnly | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return Failed();
    struct stat st {};
    if (fstat(next.get(), &st) != 0) return Failed();
    const bool last = i + 1 == names.size();
    if (!(last ? IsOwnDirectory(user, st) : IsSteadyWay(user, st))) return -EPERM;
    current.Reset(next.Release());
  }
  return current.Release();
}

// The lock file in the directory `dir`, opened for reading and writing as both kinds of lock need,
// as an open file description of its own: made where it is missing, and kept only where it is a
// plain file of the user's own (a regular file of one name). A descriptor, or -errno.
int OpenLockFileIn(uid_t user, int dir) {
  Descriptor fd(openat(dir, kLockFileName,
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
  if (fd.get() < 0) return Failed();
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return Failed();
  if (!S_ISREG(st.st_mode) || st.st_uid != user || st.st_nlink != 1) return -EPERM;
  return fd.Release();
}

// The lock file in the directory `names` leads to below the absolute path `way`, made as
// OpenOwnBelow makes them. A descriptor, or -errno.
int OpenLockFileAt(uid_t user, std::string_view way, const std::vector<std::string_view>& names,
                   bool make) {
  if (way.empty() || way[0] != '/') return -ENOENT;  // a relative path is no place at all
  Descriptor steady(OpenSteadyWay(user, way));
  if (steady.get() < 0) return steady.get();
  const Descriptor dir(OpenOwnBelow(user, steady, names, make));
  if (dir.get() < 0) return dir.get();
  return OpenLockFileIn(user, dir.get());
}

// The lock file in the directory `path` itself, which is there already (a runtime directory).
int OpenLockFileInExisting(uid_t user, std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return -ENOENT;
  return OpenLockFileAt(user, path.substr(0, slash + 1), {path.substr(slash + 1)}, false);
}

// The environment variable `name` where it is set; empty where it is not.
std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The user's home directory in the account file, /etc/passwd (where the system's own accounts
// are, the areas' owner among them); empty where it names none. Read as a file, not through
// getpwuid: in the statically linked release build that would load the system's account modules,
// made for another C library than the one linked in. Users of other account sources (a directory
// service) have $HOME from their sessions.
std::string AccountHome(uid_t user) {
  constexpr std::size_t kMostRead = std::size_t{16} << 20;
  const Descriptor fd(open("/etc/passwd", O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return {};
  std::string accounts;
  char buffer[65536];
  for (ssize_t n; accounts.size() < kMostRead && (n = read(fd.get(), buffer, sizeof buffer)) > 0;)
    accounts.append(buffer, static_cast<std::size_t>(n));
  const std::string uid = std::to_string(user);
  for (std::string_view rest = accounts; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    // name:password:UID:GID:comment:home:shell
    std::string_view fields[6];
    for (std::string_view& field : fields) {
      const std::size_t colon = std::min(line.find(':'), line.size());
      field = line.substr(0, colon);
      line.remove_prefix(std::min(colon + 1, line.size()));
    }
    if (fields[2] == uid) return std::string(fields[5]);
  }
  return {};
}

// The user's lock file in the first place of these that only that user can reach, an earlier one
// found wanting passed over: for root /run/veskar/, made at its first run; the runtime directory
// systemd gives a service ($RUNTIME_DIRECTORY, its first path) and the session's
// ($XDG_RUNTIME_DIR, or /run/user/UID where cron gives no such variable); then veskar/ in the
// user's state directory, made where it is missing: $XDG_STATE_HOME, else ~/.local/state in the
// home of the user's account (the same for every run of the user, whatever $HOME it inherited:
// setpriv and `sudo -E` keep the caller's), and in $HOME only where that one is not to be had. A
// descriptor, or -errno of the last place tried (out of descriptors where any place was).
int OpenLockFile(uid_t user) {
  int error = -ENOENT;
  const auto found = [&error](int fd) {
    if (fd < 0 && error != -EMFILE && error != -ENFILE) error = fd;
    return fd >= 0;
  };
  const std::vector<std::string_view> belowHome{".local", "state", "veskar"};
  int fd = -1;
  if (user == 0 && found(fd = OpenLockFileAt(user, "/run", {"veskar"}, true))) return fd;
  const std::string_view service = Environment("RUNTIME_DIRECTORY");
  if (found(fd = OpenLockFileInExisting(user, service.substr(0, service.find(':'))))) return fd;
  if (found(fd = OpenLockFileInExisting(user, Environment("XDG_RUNTIME_DIR")))) return fd;
  if (found(fd = OpenLockFileInExisting(user, "/run/user/" + std::to_string(user)))) return fd;
  if (found(fd = OpenLockFileAt(user, Environment("XDG_STATE_HOME"), {"veskar"}, true))) return fd;
  const std::string home = AccountHome(user);
  if (found(fd = OpenLockFileAt(user, home, belowHome, true))) return fd;
  const std::string_view inherited = Environment("HOME");
  if (inherited != home && found(fd = OpenLockFileAt(user, inherited, belowHome, true))) return fd;
  return error;
}

// One byte of the lock file per directory, from its identity; two directories that share a byte
// only wait for each other when they need not.
off_t ByteOf(const FileIdentity& dir) {
  std::uint64_t h = dir.volume * 0x9E3779B97F4A7C15u ^ dir.fileHigh ^ dir.fileLow;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9u;
  h ^= h >> 29;
  return static_cast<off_t>(h & 0x3FFF'FFFF'FFFF'FFFFu);  // far from the largest offset
}

#ifdef F_OFD_SETLK
// Sets the lock `type` on `byte` of the lock file `fd`: 0, or -errno.
int SetLock(int fd, off_t byte, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte;
  range.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &range) == 0 ? 0 : Failed();
}

class ByteLock final : public DirectoryLock {
 public:
  ByteLock(int fd, off_t byte) : fd_(fd), byte_(byte) {}
  ~ByteLock() override { SetLock(fd_, byte_, F_UNLCK); }

 private:
  int fd_;
  off_t byte_;
};
#endif

}  // namespace

LockFile::~LockFile() {
  if (fd_ >= 0) close(fd_);
}

int LockFile::Opened() {
  if (fd_ >= 0) return fd_;
  if (noPlace_) return -ENOENT;
  const int fd = OpenLockFile(user_);
  // Out of descriptors, the next lock tries again; anything else stays as it is for the run.
  if (fd < 0 && fd != -EMFILE && fd != -ENFILE && fd != -EINTR) noPlace_ = true;
  if (fd >= 0) fd_ = fd;
  return fd;
}

bool LockFile::Available() {
#ifdef F_OFD_SETLK
  return Opened() >= 0 || !noPlace_;
#else
  return false;
#endif
}

std::unique_ptr<DirectoryLock> LockFile::Lock(const FileIdentity& dir, LockKind kind,
                                              int patienceMs) {
#ifdef F_OFD_SETLK
  const int fd = Opened();
  if (fd < 0) return nullptr;
  const off_t byte = ByteOf(dir);
  const short type = kind == LockKind::kShared ? F_RDLCK : F_WRLCK;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
  for (;;) {
    const int error = SetLock(fd, byte, type);
    if (error == 0) return std::make_unique<ByteLock>(fd, byte);
    // Held by another run: tried again every millisecond until the patience is spent.
    if (error != -EAGAIN && error != -EACCES && error != -EINTR) return nullptr;
    if (std::chrono::steady_clock::now() >= until) return nullptr;
    const struct timespec ms { 0, 1000000L };
    nanosleep(&ms, nullptr);
  }
#else
  // Without locks of open file descriptions the runs do not wait for each other.
  (void)dir;
  (void)kind;
  (void)patienceMs;
  return nullptr;
#endif
}

}  // namespace veskar::posix
