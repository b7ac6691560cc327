// An open file of the POSIX host: a descriptor behind the OpenFile interface.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/errno_error.h"
#include "platform/posix/linux.h"
#include "platform/posix/posix.h"

namespace veskar::posix {
namespace {

class PosixFile final : public OpenFile {
 public:
  PosixFile(int fd, FileOptions options) : fd_(fd), options_(std::move(options)) {}
  ~PosixFile() override {
    if (fd_ >= 0) close(fd_);
  }

  Result<std::size_t> Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return Failure<std::size_t>(errno, FileOp::kRead);
    }
  }

  Result<std::size_t> Write(const char* data, std::size_t size) override {
    options_.sizeUnderLease = -1;
    for (;;) {
      const ssize_t n = write(fd_, data, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return Failure<std::size_t>(errno, FileOp::kWrite);
    }
  }

  Result<std::uint64_t> Size() override {
    if (options_.sizeUnderLease >= 0) return static_cast<std::uint64_t>(options_.sizeUnderLease);
    struct stat st {};
    if (fstat(fd_, &st) != 0) return Failure<std::uint64_t>(errno, FileOp::kRead);
    return static_cast<std::uint64_t>(st.st_size);
  }

  DosError Seek(std::uint64_t offset) override {
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      return DosErrorFromErrno(errno, FileOp::kOther);
    }
    return kNoError;
  }

  DosError Truncate(std::uint64_t size) override {
    options_.sizeUnderLease = -1;
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      return DosErrorFromErrno(errno, FileOp::kWrite);
    }
    return kNoError;
  }

  DosError SetModified(const HostTime& time) override {
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(time.seconds), time.nanoseconds}};
    if (futimens(fd_, times) != 0) {
      return errno == EPERM ? TimeRefusal() : DosErrorFromErrno(errno, FileOp::kWrite);
    }
    return kNoError;
  }

  DosError Flush() override {
    if (!options_.flushWrites) return kNoError;
    while (fdatasync(fd_) != 0) {
      if (errno != EINTR) return DosErrorFromErrno(errno, FileOp::kWrite);
    }
    return kNoError;
  }

  void EndExclusiveUse() override {
    if (options_.leased) EndWriteLease(fd_);
    options_.leased = false;
    options_.sizeUnderLease = -1;
  }

  std::string ResolvedPath() override {
    std::string path = DescriptorPathFromProc(fd_);
    if (!path.empty() || options_.openedAs.empty()) return path;
    // Without /proc: the path it was opened by, its links read one at a time, if that still
    // leads to this file.
    path = ResolvedPathOf(options_.openedAs);
    struct stat opened {
    }, named{};
    if (path.empty() || fstat(fd_, &opened) != 0 || stat(path.c_str(), &named) != 0 ||
        IdentityOf(opened) != IdentityOf(named)) {
      return {};
    }
    return path;
  }

  DosError Close() override {
    const int fd = std::exchange(fd_, -1);
    // Linux releases the descriptor even when close is interrupted; only a real fault counts.
    if (close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, FileOp::kWrite);
    return kNoError;
  }

 private:
  // Why the time may not be set: only the file's owner (or root) may set it, and nobody where the
  // file is append-only or immutable.
  DosError TimeRefusal() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return kAccessDenied;
    const uid_t user = geteuid();
    return user != 0 && st.st_uid != user ? kNotTheOwner : kDateLocked;
  }

  template <class T>
  static Result<T> Failure(int error, FileOp op) {
    return Result<T>::Failure(DosErrorFromErrno(error, op));
  }

  int fd_;
  FileOptions options_;
};

}  // namespace

std::unique_ptr<OpenFile> FileOn(int fd, FileOptions options) {
  return std::make_unique<PosixFile>(fd, std::move(options));
}

}  // namespace veskar::posix
