/*
 * Carries out file operations on one owned descriptor, handing errno from a failed system call
 * through DosErrorFromErrno. Read and Write move the descriptor's own offset, which Seek sets.
 * Close leaves fd_ at -1, which tells the destructor that nothing is left to close, so file
 * operations must come before it.
 */
#include "platform/posix/posix_file.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errno_error.h"
#include "platform/posix/file_status.h"
#include "platform/posix/proc.h"
#include "platform/posix/read_link.h"
#include "platform/posix/write_lease.h"

namespace veskar::posix {

PosixFile::~PosixFile() {
  if (fd_ >= 0) close(fd_);
}

Transfer PosixFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd_, buffer, size);
    if (n >= 0) return {static_cast<std::size_t>(n), kNoError};
    if (errno != EINTR) return {0, DosErrorFromErrno(errno, FileOp::kRead)};
  }
}

Transfer PosixFile::Write(const char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = write(fd_, data, size);
    // A short count is no error here: if 300 of 512 bytes go out, the result is 300 with kNoError,
    // and the caller must compare.
    if (n >= 0) return {static_cast<std::size_t>(n), kNoError};
    if (errno != EINTR) return {0, DosErrorFromErrno(errno, FileOp::kWrite)};
  }
}

DosError PosixFile::Size(std::uint64_t& size) {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return DosErrorFromErrno(errno, FileOp::kRead);
  size = static_cast<std::uint64_t>(st.st_size);
  return kNoError;
}

DosError PosixFile::Seek(std::uint64_t offset) {
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return DosErrorFromErrno(errno, FileOp::kOther);
  }
  return kNoError;
}

DosError PosixFile::Truncate(std::uint64_t size) {
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0)
    return DosErrorFromErrno(errno, FileOp::kWrite);
  return kNoError;
}

DosError PosixFile::SetModified(const HostTime& time) {
  // The first entry is the access time, which UTIME_OMIT leaves as it is.
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(time.seconds), time.nanoseconds}};
  if (futimens(fd_, times) != 0) return DosErrorFromErrno(errno, FileOp::kWrite);
  return kNoError;
}

DosError PosixFile::Flush() {
  if (!flushWrites_) return kNoError;
  while (fdatasync(fd_) != 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno, FileOp::kWrite);
  }
  return kNoError;
}

void PosixFile::EndExclusiveUse() {
  // Needs the descriptor still open, so it must run before Close; a second call does nothing.
  if (leased_) EndWriteLease(fd_);
  leased_ = false;
}

std::string PosixFile::ResolvedPath() {
  std::string path = DescriptorPathFromProc(fd_);
  if (!path.empty() || openedAs_.empty()) return path;
  // Without /proc: the path it was opened by, its links read one at a time, if that still leads
  // to this file.
  path = ResolvedPathOf(openedAs_);
  struct stat opened {
  }, named{};
  // stat follows links as the open may have, so a path that now leads to another file gives an
  // empty result.
  if (path.empty() || fstat(fd_, &opened) != 0 || stat(path.c_str(), &named) != 0 ||
      IdentityOf(opened) != IdentityOf(named)) {
    return {};
  }
  return path;
}

DosError PosixFile::Close() {
  const int fd = fd_;
  // Cleared before the result is known, so that the destructor cannot close a number that may
  // already belong to another file.
  fd_ = -1;
  // Linux releases the descriptor even when close is interrupted; only a real fault counts.
  if (close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, FileOp::kWrite);
  return kNoError;
}

}  // namespace veskar::posix
