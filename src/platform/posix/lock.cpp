// The locks between one user's runs on one directory (Host::LockDirectory): byte-range locks of
// one open file description (OFD locks) on a lock file only that user can reach, one byte per
// directory. The host opens the lock file at the first lock and keeps it for the rest of the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/posix/posix.h"

namespace veskar::posix {
namespace {

// The lock file's name, in a directory of the user's own: the one it has always had, so that runs
// of earlier versions and of this one wait for each other.
constexpr char kLockFileName[] = "veskar-turns";

// A directory that only `user` may write to, opened (not followed if it is a link): owned by
// them, writable by neither its group nor others. A descriptor, or -errno (-EPERM if it is not
// that).
int OpenOwnDirectory(uid_t user, int atFd, const char* path) {
  Descriptor fd(openat(atFd, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return Failed();
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return Failed();
  if (st.st_uid != user || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return -EPERM;
  return fd.Release();
}

// The directory of the user's lock file: root's under /run, made the first time; any other
// user's the runtime directory the session gives them ($XDG_RUNTIME_DIR, or /run/user/UID where
// cron gives no such variable). A descriptor, or -errno.
int OpenLockDirectory(uid_t user) {
  if (user == 0) {
    const Descriptor run(open("/run", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (run.get() < 0) return Failed();
    if (mkdirat(run.get(), "veskar", 0700) != 0 && errno != EEXIST) return Failed();
    return OpenOwnDirectory(user, run.get(), "veskar");
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return OpenOwnDirectory(user, AT_FDCWD, runtime);
  return OpenOwnDirectory(user, AT_FDCWD, ("/run/user/" + std::to_string(user)).c_str());
}

// The lock file, opened for reading and writing as both kinds of lock need, as an open file
// description of its own. A descriptor, or -errno.
int OpenLockFile(uid_t user) {
  const Descriptor dir(OpenLockDirectory(user));
  if (dir.get() < 0) return dir.get();
  Descriptor fd(openat(dir.get(), kLockFileName,
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
  if (fd.get() < 0) return Failed();
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return Failed();
  if (!S_ISREG(st.st_mode) || st.st_uid != user) return -EPERM;
  return fd.Release();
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
