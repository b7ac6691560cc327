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
#include "platform/posix/subdirectories.h"
#include "platform/posix/turns.h"

namespace veskar::posix {
namespace {

#ifdef O_NOATIME
constexpr int kNoAccessTime = O_NOATIME;
#else
constexpr int kNoAccessTime = 0;
#endif

// How the description is opened for each kind of access; reading it sets no access time where
// the file system lets the run ask so.
int OpenFlags(DescriptionAccess access) {
  constexpr int kCommon = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (access) {
    case DescriptionAccess::kAppend:
      return O_WRONLY | O_APPEND | kCommon;
    case DescriptionAccess::kAppendAndRead:
      return O_RDWR | O_APPEND | kCommon;
    case DescriptionAccess::kRead:
      break;
  }
  return O_RDONLY | kCommon;
}

// Whether writes through `fd`, a file on `device`, are flushed: the file system is asked once
// for each device in turn, as a walk over a collection meets the same one area after area.
bool FlushesWrites(int fd, std::uint64_t device) {
  static std::uint64_t askedFor = ~std::uint64_t{0};
  static bool flushes = true;
  if (device != askedFor) {
    flushes = ReportsWriteErrorsLate(fd);
    askedFor = device;
  }
  return flushes;
}

class PosixDirectory final : public Directory {
 public:
  // `identity`: the directory's, where the opener has just made sure of it.
  explicit PosixDirectory(int fd, const FileIdentity* identity = nullptr) : stream_(fd) {
    struct stat st {};
    if (identity != nullptr) {
      identity_ = *identity;
    } else if (stream_.error() == kNoError && fstat(stream_.fd(), &st) == 0) {
      identity_ = IdentityOf(st);
    }
  }
  DosError error() const { return stream_.error(); }

  FileIdentity Identity() const override { return identity_; }

  DosError ForEachSubdirectory(FileVisitor& visitor) override {
    StartOver();
    while (const struct dirent* entry = stream_.Next()) {
      VisitSubdirectory(stream_.fd(), *entry, visitor);
    }
    return stream_.error();
  }

  std::unique_ptr<Directory> OpenSubdirectory(std::string_view name, const FileIdentity& identity,
                                              DosError& error) override {
    return Held(OpenSubdirectoryAt(stream_.fd(), name, identity), identity, error);
  }

  std::unique_ptr<Directory> OpenParent(const FileIdentity& identity, DosError& error) override {
    return Held(OpenParentAt(stream_.fd(), identity), identity, error);
  }

  // The turns stated on Directory: surveys share the directory, the append has it alone until
  // the run ends.
  DosError ForEachOrdinaryFile(FileVisitor& visitor) override {
    LockBriefly(stream_.fd(), LOCK_SH);
    const DosError error = Survey(visitor);
    flock(stream_.fd(), LOCK_UN);
    return error;
  }

  using Directory::OpenForAppend;
  std::unique_ptr<OpenFile> OpenForAppend(std::string_view name, const FileIdentity& identity,
                                          DosError& error) override {
    LockBriefly(stream_.fd(), LOCK_EX);
    return OpenTheFile(name, identity, OpenFlags(DescriptionAccess::kAppend), error);
  }

  std::unique_ptr<OpenFile> OpenDescription(std::string_view name, const FileIdentity& identity,
                                            HeldEntry* held, DescriptionAccess access,
                                            DosError& error) override {
    if (access == DescriptionAccess::kAppend) {
      return OpenForAppend(name, identity, held, error);
    }
    if (access == DescriptionAccess::kAppendAndRead) LockBriefly(stream_.fd(), LOCK_EX);
    return OpenTheFile(name, identity, OpenFlags(access), error);
  }

  void EndAppendTurn() override { flock(stream_.fd(), LOCK_UN); }

 private:
  // A directory opened from this one and found to be `identity` (-1: not, with errno telling
  // why, 0 when there is nothing).
  static std::unique_ptr<Directory> Held(int fd, const FileIdentity& identity, DosError& error) {
    if (fd < 0) {
      error = errno == 0 ? kNoError : DosErrorFromErrno(errno, FileOp::kRead);
      return nullptr;
    }
    auto held = std::make_unique<PosixDirectory>(fd, &identity);
    if ((error = held->error()) != kNoError) return nullptr;
    return held;
  }

  DosError Survey(FileVisitor& visitor) {
    StartOver();
    struct stat st {};
    while (const struct dirent* entry = stream_.Next()) {
      if (VisitSubdirectory(stream_.fd(), *entry, visitor)) continue;
      if (!IsOrdinaryEntry(stream_.fd(), *entry, st)) continue;
      const struct timespec& mtime = ModificationTime(st);
      visitor.Visit(FoundFile{entry->d_name, StampOf(mtime), HostTimeOf(mtime), IdentityOf(st)});
    }
    return stream_.error();
  }

  std::unique_ptr<OpenFile> OpenTheFile(std::string_view name, const FileIdentity& identity,
                                        int flags, DosError& error) {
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
    const auto open = [&](int how) {
      int fd = kHasPathDescriptors ? ReopenThroughProc(named.get(), how) : -1;
      if (fd < 0 && (!kHasPathDescriptors || errno == ENOENT)) {
        fd = openat(stream_.fd(), entryName.c_str(), how | O_NOFOLLOW);
      }
      return fd;
    };
    // A reader leaves the access time alone where it may (the owner's run, or root's).
    int fd = (flags & O_ACCMODE) == O_WRONLY ? -1 : open(flags | kNoAccessTime);
    if (fd < 0) fd = open(flags);
    if (fd < 0) {
      error = DosErrorFromErrno(errno, FileOp::kWrite);
      return nullptr;
    }
    auto file = std::make_unique<PosixFile>(fd, FlushesWrites(fd, identity.volume));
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
    StartOver();
    while (const struct dirent* entry = stream_.Next()) {
      if (EqualIgnoringAsciiCase(entry->d_name, name)) {
        found = entry->d_name;
        return true;
      }
    }
    errno = ENOENT;
    return false;
  }

  // To the first entry: a stream not yet read is there (and a walk saves the call).
  void StartOver() {
    if (read_) stream_.Rewind();
    read_ = true;
  }

  DirStream stream_;
  FileIdentity identity_;
  bool read_ = false;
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
