#include "platform/posix/run_turns.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace veskar::posix {
namespace {

// A directory that only this user may write to, opened (not followed if it is a link): owned by
// us, writable by neither its group nor others. -1 if it is not that.
int OpenOwnDirectory(int atFd, const char* path) {
  const int fd = openat(atFd, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The directory of this user's lock file: root's under /run, made the first time; any other
// user's the runtime directory the session gives them ($XDG_RUNTIME_DIR, or /run/user/UID
// where cron gives no such variable). -1 where there is none.
int OpenLockDirectory() {
  if (geteuid() == 0) {
    const int run = open("/run", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (run < 0) return -1;
    if (mkdirat(run, "veskar", 0700) != 0 && errno != EEXIST) {
      close(run);
      return -1;
    }
    const int fd = OpenOwnDirectory(run, "veskar");
    close(run);
    return fd;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return OpenOwnDirectory(AT_FDCWD, runtime);
  return OpenOwnDirectory(AT_FDCWD, ("/run/user/" + std::to_string(geteuid())).c_str());
}

// The lock file, opened for reading and writing as both kinds of lock need, as an open file
// description of its own; -1 where there is no place for one. A run over a collection opens it
// for every area: from the second on, its directory is kept for the rest of the run (a run on
// one area needs no descriptor more for it).
int OpenLockFile() {
  static int kept = -1;
  static bool once = false;
  static bool none = false;  // no place for one, as the first look found
  if (none) return -1;
  const int dir = kept >= 0 ? kept : OpenLockDirectory();
  if (dir < 0) {
    none = true;
    return -1;
  }
  const int fd = openat(dir, "veskar-turns",
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (kept < 0 && once) {
    kept = dir;
  } else if (kept < 0) {
    once = true;
    close(dir);
  }
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
    close(fd);
    return -1;
  }
  return fd;
}

// One byte of the lock file per directory, from its device and inode numbers; two directories
// that share a byte only take turns they need not.
off_t ByteOf(const struct stat& dir) {
  std::uint64_t h = static_cast<std::uint64_t>(dir.st_dev) * 0x9E3779B97F4A7C15u ^
                    static_cast<std::uint64_t>(dir.st_ino);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9u;
  h ^= h >> 29;
  return static_cast<off_t>(h & 0x3FFF'FFFF'FFFF'FFFFu);  // far from the largest offset
}

}  // namespace

RunTurns::RunTurns(const struct stat& dir) : byte_(ByteOf(dir)) {}

void RunTurns::TakeShared() {
  Take(F_RDLCK);
}

void RunTurns::TakeExclusive() {
  Take(F_WRLCK);
}

void RunTurns::EndShared() {
  if (lock_.get() >= 0) Take(F_UNLCK);
}

void RunTurns::EndExclusive() {
  // Closed, the description lets go of its lock; the next turn opens the file again.
  lock_.Reset();
  opened_ = false;
}

void RunTurns::Take(short type) {
#ifdef F_OFD_SETLK
  if (!opened_) {
    opened_ = true;
    lock_.Reset(OpenLockFile());
  }
  if (lock_.get() < 0) return;
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte_;
  range.l_len = 1;
  constexpr long kPatienceMs = 5000;
  for (long waited = 0; fcntl(lock_.get(), F_OFD_SETLK, &range) != 0 && waited < kPatienceMs;
       ++waited) {
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return;
    const struct timespec ms { 0, 1000000L };
    nanosleep(&ms, nullptr);
  }
#else
  // Without locks of open file descriptions no turns are taken.
  (void)type;
#endif
}

}  // namespace veskar::posix
