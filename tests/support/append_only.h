// A file marked append-only (chattr +a) for as long as the object lives: it may be appended to,
// but nobody, root included, may set its time. Linux file systems that keep the attribute
// (ext4 and the like), and only for root.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace veskar::test {

class AppendOnly {
 public:
  explicit AppendOnly(const std::string& path) : path_(path) { done_ = Set(true); }
  ~AppendOnly() {
    if (done_) Set(false);
  }
  AppendOnly(const AppendOnly&) = delete;
  AppendOnly& operator=(const AppendOnly&) = delete;
  // Whether the file could be marked here.
  bool done() const { return done_; }

 private:
  bool Set(bool on) const {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL, true) &&
                     ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return set;
  }

  std::string path_;
  bool done_ = false;
};

}  // namespace veskar::test
