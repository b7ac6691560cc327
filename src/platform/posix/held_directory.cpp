#include "platform/posix/held_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/errno_error.h"
#include "platform/posix/ascii_case.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_status.h"
#include "platform/posix/file_system.h"
#include "platform/posix/ordinary_file.h"
#include "platform/posix/path_descriptor.h"
#include "platform/posix/posix_file.h"
#include "platform/posix/proc.h"
#include "platform/posix/resolve_directory.h"
#include "platform/posix/turns.h"

namespace veskar::posix {
namespace {

class PosixDirectory final : public Directory {
 public:
  explicit PosixDirectory(int fd) : stream_(fd) {}
  DosError error() const { return stream_.error(); }

  // The turns stated on Directory: surveys share the directory, the append has it alone until
  // the run ends.
  DosError ForEachOrdinaryFile(FileVisitor& visitor) override {
    LockBriefly(stream_.fd(), LOCK_SH);
    const DosError error = Survey(visitor);
    flock(stream_.fd(), LOCK_UN);
    return error;
  }

  std::unique_ptr<OpenFile> OpenForAppend(std::string_view name, const FileIdentity& identity,
                                          DosError& error) override {
    LockBriefly(stream_.fd(), LOCK_EX);
    return OpenTheFile(name, identity, error);
  }

 private:
  DosError Survey(FileVisitor& visitor) {
    stream_.Rewind();
    struct stat st {};
    while (const struct dirent* entry = stream_.Next()) {
      if (!IsOrdinaryEntry(stream_.fd(), *entry, st)) continue;
      const struct timespec& mtime = ModificationTime(st);
      visitor.Visit(FoundFile{entry->d_name, StampOf(mtime), HostTimeOf(mtime), IdentityOf(st)});
    }
    return stream_.error();
  }

  std::unique_ptr<OpenFile> OpenTheFile(std::string_view name, const FileIdentity& identity,
                                        DosError& error) {
    // The entry is named, not opened, until it is known to be the file the survey dated.
    std::string entryName(name);
    const auto look = [&] {
      return openat(stream_.fd(), entryName.c_str(), kPathOnly | O_NOFOLLOW | O_CLOEXEC);
    };
    Descriptor named(look());
    if (named.get() < 0 && errno == ENOENT && FindInAnyCase(name, entryName)) named.Reset(look());
    if (named.get() < 0) {
      error = DosErrorFromErrno(errno, FileOp::kWrite);
      return nullptr;
    }
    struct stat st {};
    if (fstat(named.get(), &st) != 0) {
      error = DosErrorFromErrno(errno, FileOp::kRead);
      return nullptr;
    }
    if (!IsTheFile(st, identity) || IsReadOnly(st)) {
      error = kAccessDenied;
      return nullptr;
    }

    // Opened through the descriptor that names it, the file is this one whatever happens to the
    // entry meanwhile. Without /proc, by its name: then it is checked again once open.
    constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = kHasPathDescriptors ? ReopenThroughProc(named.get(), kAppend) : -1;
    if (fd < 0 && (!kHasPathDescriptors || errno == ENOENT)) {
      fd = openat(stream_.fd(), entryName.c_str(), kAppend | O_NOFOLLOW);
    }
    if (fd < 0) {
      error = DosErrorFromErrno(errno, FileOp::kWrite);
      return nullptr;
    }
    auto file = std::make_unique<PosixFile>(fd, ReportsWriteErrorsLate(fd));
    if (fstat(fd, &st) != 0) {
      error = DosErrorFromErrno(errno, FileOp::kRead);
      return nullptr;
    }
    if (!IsTheFile(st, identity)) {
      error = kAccessDenied;
      return nullptr;
    }
    error = kNoError;
    return file;
  }

  // A regular file with one name, the one the survey saw.
  static bool IsTheFile(const struct stat& st, const FileIdentity& identity) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && IdentityOf(st) == identity;
  }

  // The first entry of the directory named `name` without regard to letter case.
  bool FindInAnyCase(std::string_view name, std::string& found) {
    stream_.Rewind();
    while (const struct dirent* entry = stream_.Next()) {
      if (EqualIgnoringAsciiCase(entry->d_name, name)) {
        found = entry->d_name;
        return true;
      }
    }
    errno = ENOENT;
    return false;
  }

  DirStream stream_;
};

}  // namespace

std::unique_ptr<Directory> OpenDirectory(const std::string& dir, DosError& error) {
  const int fd = ResolveDirectory(dir);
  if (fd < 0) {
    error = DosErrorFromErrno(errno == ENOENT ? ENOTDIR : errno, FileOp::kRead);
    return nullptr;
  }
  auto held = std::make_unique<PosixDirectory>(fd);
  if ((error = held->error()) != kNoError) return nullptr;
  return held;
}

}  // namespace veskar::posix
