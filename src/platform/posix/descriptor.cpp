/*
 * Reads a directory through a stream that owns its descriptor, keeping a failure in `error_`.
 */
#include "platform/posix/descriptor.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/errno_error.h"

namespace veskar::posix {

DirStream::DirStream(const std::string& dir) {
  const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = DosErrorFromErrno(errno == ENOENT ? ENOTDIR : errno, FileOp::kRead);
    return;
  }
  Adopt(fd);
}

DirStream::~DirStream() {
  if (dir_ != nullptr) closedir(dir_);
}

void DirStream::Rewind() {
  error_ = kNoError;
  rewinddir(dir_);
}

const struct dirent* DirStream::Next() {
  // readdir returns null at the end and on failure alike; only errno, cleared first, tells them
  // apart.
  errno = 0;
  const struct dirent* entry = readdir(dir_);
  if (entry == nullptr && errno != 0) error_ = DosErrorFromErrno(errno, FileOp::kRead);
  return entry;
}

void DirStream::Adopt(int fd) {
  dir_ = fdopendir(fd);
  if (dir_ == nullptr) {
    error_ = DosErrorFromErrno(errno, FileOp::kRead);
    // A failed fdopendir leaves `fd` to us; once adopted, closedir closes it.
    close(fd);
  }
}

}  // namespace veskar::posix
