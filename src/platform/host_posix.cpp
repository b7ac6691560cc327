// The POSIX host: Linux first, any POSIX system with the *at() calls and futimens.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host.h"

namespace veskar {
namespace {

enum class Op { kRead, kWrite, kOther };

// errno to the MS-DOS error number for the same fault.
DosError DosErrorFromErrno(int e, Op op) {
  switch (e) {
    case 0:
      return kNoError;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case ELOOP:
    case EISDIR:
      return kAccessDenied;
    case EBADF:
      return 6;
    case EROFS:
      return 150;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return 152;
    case EIO:
      return op == Op::kWrite ? 160 : op == Op::kRead ? 161 : 162;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return op == Op::kWrite ? kDiskFull : 162;
    default:
      return 162;
  }
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

FileStamp StampOf(const struct timespec& mtime) {
  struct tm tm {};
  const time_t seconds = mtime.tv_sec;
  if (localtime_r(&seconds, &tm) == nullptr) return seconds < 0 ? kFirstStamp : kLastStamp;
  // The year is clamped as tm_year, before 1900 is added: from the year 2^31 on, the sum
  // would overflow an int.
  if (tm.tm_year < 1980 - 1900) return kFirstStamp;
  if (tm.tm_year > 2107 - 1900) return kLastStamp;
  return PackStamp(
      LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

// An ordinary file is a regular file, or a link to one, whose name does not begin with '.'.
// The entry's type from readdir saves a stat for what cannot match; `st` gets the file's status.
bool IsOrdinaryEntry(int dirFd, const struct dirent& entry, struct stat& st) {
  if (entry.d_name[0] == '.') return false;
  int flags = 0;
  switch (entry.d_type) {
    case DT_REG:
      flags = AT_SYMLINK_NOFOLLOW;
      break;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return false;
  }
  if (fstatat(dirFd, entry.d_name, &st, flags) != 0) return false;
  return S_ISREG(st.st_mode);
}

// O_NONBLOCK: an entry swapped for a FIFO after the look-up must not hang the open.
int OpenFlags(Access access) {
  return O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
         (access == Access::kRead ? O_RDONLY : (O_RDWR | O_NOFOLLOW));
}

// With no write permission bit at all a file is read-only, for root as for everyone else.
bool IsReadOnlyFor(Access access, const struct stat& st) {
  return access == Access::kReadWrite && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// A directory stream that is closed however the search ends.
class DirStream {
 public:
  explicit DirStream(const std::string& dir) {
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      error_ = DosErrorFromErrno(errno == ENOENT ? ENOTDIR : errno, Op::kRead);
      return;
    }
    dir_ = fdopendir(fd);
    if (dir_ == nullptr) {
      error_ = DosErrorFromErrno(errno, Op::kRead);
      close(fd);
    }
  }
  ~DirStream() {
    if (dir_ != nullptr) closedir(dir_);
  }
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;

  DosError error() const { return error_; }
  int fd() const { return dirfd(dir_); }

  // The next entry, or null at the end or on a failure (then error() tells which).
  const struct dirent* Next() {
    errno = 0;
    const struct dirent* entry = readdir(dir_);
    if (entry == nullptr && errno != 0) error_ = DosErrorFromErrno(errno, Op::kRead);
    return entry;
  }

 private:
  DIR* dir_ = nullptr;
  DosError error_ = kNoError;
};

class PosixFile final : public OpenFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) close(fd_);
  }

  Transfer Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = read(fd_, buffer, size);
      if (n >= 0) return {static_cast<std::size_t>(n), kNoError};
      if (errno != EINTR) return {0, DosErrorFromErrno(errno, Op::kRead)};
    }
  }

  Transfer Write(const char* data, std::size_t size) override {
    for (;;) {
      const ssize_t n = write(fd_, data, size);
      if (n >= 0) return {static_cast<std::size_t>(n), kNoError};
      if (errno != EINTR) return {0, DosErrorFromErrno(errno, Op::kWrite)};
    }
  }

  DosError Size(std::uint64_t& size) override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return DosErrorFromErrno(errno, Op::kRead);
    size = static_cast<std::uint64_t>(st.st_size);
    return kNoError;
  }

  DosError Seek(std::uint64_t offset) override {
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      return DosErrorFromErrno(errno, Op::kOther);
    }
    return kNoError;
  }

  DosError Truncate(std::uint64_t size) override {
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) return DosErrorFromErrno(errno, Op::kWrite);
    return kNoError;
  }

  DosError SetModified(const HostTime& time) override {
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(time.seconds), time.nanoseconds}};
    if (futimens(fd_, times) != 0) return DosErrorFromErrno(errno, Op::kWrite);
    return kNoError;
  }

  std::string ResolvedPath() override {
    // Linux names the file behind each descriptor, its links resolved, in /proc.
    const std::string link = "/proc/self/fd/" + std::to_string(fd_);
    std::string path(256, '\0');
    for (;;) {
      const ssize_t n = readlink(link.c_str(), path.data(), path.size());
      if (n <= 0 || path[0] != '/') return {};
      if (static_cast<std::size_t>(n) < path.size()) {
        path.resize(static_cast<std::size_t>(n));
        return path;
      }
      path.resize(path.size() * 2);
    }
  }

  DosError Close() override {
    const int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor even when close is interrupted; only a real fault counts.
    if (close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, Op::kWrite);
    return kNoError;
  }

 private:
  int fd_;
};

// Writes all of `text`; returns the errno that stopped it, or 0.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;  // nothing stored and no reason given
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

const int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void EndOnBreak(int) {
  _exit(255);
}

sigset_t BreakSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kBreakSignals) sigaddset(&set, s);
  return set;
}

// Opens the entry `name` of the directory `dirFd` for `access`; only regular files open.
std::unique_ptr<OpenFile> OpenEntry(int dirFd, const char* name, Access access, DosError& error) {
  const int fd = openat(dirFd, name, OpenFlags(access));
  if (fd < 0) {
    error = DosErrorFromErrno(errno, access == Access::kRead ? Op::kRead : Op::kWrite);
    return nullptr;
  }
  auto file = std::make_unique<PosixFile>(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = DosErrorFromErrno(errno, Op::kRead);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode) || IsReadOnlyFor(access, st)) {
    error = kAccessDenied;
    return nullptr;
  }
  error = kNoError;
  return file;
}

// Opens `path` by its exact name, where its directory may be searched but not listed (mode
// 0711). What the search would leave out is not found, and is never opened at all.
std::unique_ptr<OpenFile> OpenExactName(const std::string& path, std::string_view name,
                                        Access access, DosError& error) {
  struct stat seen {};
  const int lookFlags = access == Access::kRead ? 0 : AT_SYMLINK_NOFOLLOW;
  if (fstatat(AT_FDCWD, path.c_str(), &seen, lookFlags) != 0) {
    error = DosErrorFromErrno(errno, Op::kRead);
    return nullptr;
  }
  if (name.empty() || name[0] == '.' || !S_ISREG(seen.st_mode)) {
    error = kFileNotFound;
    return nullptr;
  }
  return OpenEntry(AT_FDCWD, path.c_str(), access, error);
}

class PosixHost final : public Host {
 public:
  PosixHost() {
    struct sigaction action {};
    action.sa_handler = EndOnBreak;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    for (int s : kBreakSignals) {
      // A break the caller has us ignore (nohup, a background job of a script) stays ignored.
      struct sigaction inherited {};
      if (sigaction(s, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
      sigaction(s, &action, nullptr);
    }
    // A lost console or a file-size limit must be an ordinary failure with its number.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
  }

  std::string ProgramPath() override {
    std::string path(256, '\0');
    for (;;) {
      const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
      if (n < 0) return {};
      if (static_cast<std::size_t>(n) < path.size()) {
        path.resize(static_cast<std::size_t>(n));
        return path;
      }
      path.resize(path.size() * 2);
    }
  }

  DosError ForEachOrdinaryFile(const std::string& dir, FileVisitor& visitor) override {
    DirStream stream(dir);
    if (stream.error() != kNoError) return stream.error();
    struct stat st {};
    while (const struct dirent* entry = stream.Next()) {
      if (!IsOrdinaryEntry(stream.fd(), *entry, st)) continue;
      const HostTime modified{st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
      visitor.Visit(FoundFile{entry->d_name, StampOf(st.st_mtim), modified});
    }
    return stream.error();
  }

  std::unique_ptr<OpenFile> OpenExisting(const std::string& path, Access access,
                                         DosError& error) override {
    const std::size_t cut = path.rfind('/');
    const std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string_view wanted =
        cut == std::string::npos ? std::string_view(path) : std::string_view(path).substr(cut + 1);

    DirStream stream(dir);
    if (stream.error() == kAccessDenied) return OpenExactName(path, wanted, access, error);
    if ((error = stream.error()) != kNoError) return nullptr;
    struct stat st {};
    const struct dirent* entry = nullptr;
    while ((entry = stream.Next()) != nullptr) {
      if (EqualIgnoringAsciiCase(entry->d_name, wanted) &&
          IsOrdinaryEntry(stream.fd(), *entry, st)) {
        break;
      }
    }
    if (entry == nullptr) {
      error = stream.error() != kNoError ? stream.error() : kFileNotFound;
      return nullptr;
    }
    return OpenEntry(stream.fd(), entry->d_name, access, error);
  }

  std::unique_ptr<OpenFile> OpenFound(const std::string& dir, std::string_view name, Access access,
                                      DosError& error) override {
    // The search yielded this exact name, so it opens without a second pass over the
    // directory. If the entry is no longer a regular file, the directory changed since: then
    // it is looked up afresh, which also gives the error for what is there now.
    const std::string path = dir + std::string(name);
    // Look before opening, so that a device or FIFO put in its place is never opened at all.
    struct stat seen {};
    const int lookFlags = access == Access::kRead ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(AT_FDCWD, path.c_str(), &seen, lookFlags) != 0 || !S_ISREG(seen.st_mode)) {
      return OpenExisting(path, access, error);
    }
    return OpenEntry(AT_FDCWD, path.c_str(), access, error);
  }

  void ConsoleLine(std::string_view text, ConsoleColour colour) override {
    const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
      std::string line(text);
      line += "\r\n";
      WriteAll(STDERR_FILENO, line);
      return;
    }
    std::string line;
    if (colour == ConsoleColour::kLightRed) {
      line = "\x1b[91m";
      line += text;
      line += "\x1b[39m\r\n";
    } else {
      line = text;
      line += "\r\n";
    }
    WriteAll(tty, line);
    close(tty);
  }

  DosError StandardOutput(std::string_view text) override {
    return DosErrorFromErrno(WriteAll(STDOUT_FILENO, text), Op::kWrite);
  }

  void StandardError(std::string_view text) override { WriteAll(STDERR_FILENO, text); }

  void Wait(int milliseconds) override {
    struct timespec left {
      milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L
    };
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  void HoldBreaks() override {
    const sigset_t set = BreakSet();
    sigprocmask(SIG_BLOCK, &set, nullptr);
  }

  void ReleaseBreaks() override {
    const sigset_t set = BreakSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
  }
};

}  // namespace

Host& NativeHost() {
  static PosixHost host;
  return host;
}

std::vector<std::string> CommandArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::vector<std::string_view> HelpOptions() {
  return {"--help", "-h"};
}

char PathSeparator() {
  return '/';
}
bool IsPathSeparator(char c) {
  return c == '/';
}

}  // namespace veskar
