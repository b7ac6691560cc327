// Descriptors and directory streams that are closed however the function holding them ends.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/dos_error.h"

namespace veskar::posix {

// A descriptor that is closed however the function that holds it ends.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// A directory stream that is closed however the search ends.
class DirStream {
 public:
  // Takes over `fd`, a directory opened for reading.
  explicit DirStream(int fd) { Adopt(fd); }
  explicit DirStream(const std::string& dir);
  ~DirStream();
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;

  DosError error() const { return error_; }
  int fd() const { return dirfd(dir_); }

  // Starts again at the first entry.
  void Rewind();

  // The next entry, or null at the end or on a failure (then error() tells which).
  const struct dirent* Next();

 private:
  void Adopt(int fd);

  DIR* dir_ = nullptr;
  DosError error_ = kNoError;
};

}  // namespace veskar::posix
