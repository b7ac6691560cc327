// An open file of the POSIX host: a descriptor behind the OpenFile interface.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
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

  // From where the last Seek put the file, which moves it only now: a position an append's write
  // never reads (O_APPEND) costs nothing.
  Result<std::size_t> Read(char* buffer, std::size_t size) override {
    if (seekTo_ >= 0) {
      if (lseek(fd_, seekTo_, SEEK_SET) < 0) return Failure<std::size_t>(errno, FileOp::kOther);
      seekTo_ = -1;
    }
    for (;;) {
      const ssize_t n = read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return Failure<std::size_t>(errno, FileOp::kRead);
    }
  }

  // Opened for appending, the system puts the bytes at the end (O_APPEND).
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
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return DosErrorFromErrno(EINVAL, FileOp::kOther);
    }
    seekTo_ = static_cast<off_t>(offset);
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

  // As the open found it; a file the open did not look at cannot tell.
  DosError CanSetModified() override { return options_.time.may ? kNoError : TimeRefusal(); }

  DosError Flush() override {
    if (!options_.flushWrites) return kNoError;
    while (fdatasync(fd_) != 0) {
      if (errno != EINTR) return DosErrorFromErrno(errno, FileOp::kWrite);
    }
    return kNoError;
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
    if (options_.time.looked) return options_.time.othersFile ? kNotTheOwner : kDateLocked;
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
  off_t seekTo_ = -1;  // where the next Read starts, -1: where the last one ended
};

}  // namespace

std::unique_ptr<OpenFile> FileOn(int fd, FileOptions options) {
  return std::make_unique<PosixFile>(fd, std::move(options));
}

}  // namespace veskar::posix
