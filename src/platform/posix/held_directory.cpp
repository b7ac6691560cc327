#include "platform/posix/held_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "platform/errno_error.h"
#include "platform/posix/ascii_case.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_status.h"
#include "platform/posix/file_system.h"
#include "platform/posix/link_rule.h"
#include "platform/posix/ordinary_file.h"
#include "platform/posix/path_descriptor.h"
#include "platform/posix/posix_file.h"
#include "platform/posix/proc.h"
#include "platform/posix/resolve_directory.h"
#include "platform/posix/run_turns.h"
#include "platform/posix/subdirectories.h"
#include "platform/posix/write_lease.h"

namespace veskar::posix {
namespace {

#ifdef O_NOATIME
constexpr int kNoAccessTime = O_NOATIME;
#else
constexpr int kNoAccessTime = 0;
#endif

// How the description is opened for each kind of access.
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

// The search's hold on an entry: a descriptor that names the file it found without opening it.
class PathHold final : public HeldEntry {
 public:
  explicit PathHold(int fd) : fd_(fd) {}
  int fd() const { return fd_.get(); }
  // Lets the file go once the append has it open: a descriptor of it more could count, on an old
  // kernel, as an open that keeps the lease away.
  void Release() { fd_.Reset(); }

 private:
  Descriptor fd_;
};

class PosixDirectory final : public Directory {
 public:
  PosixDirectory(int fd, const struct stat& st)
      : stream_(fd), turns_(st), identity_(IdentityOf(st)) {}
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
    struct stat st {};
    return Held(OpenSubdirectoryAt(stream_.fd(), name, identity, st), st, error);
  }

  std::unique_ptr<Directory> OpenParent(const FileIdentity& identity, DosError& error) override {
    struct stat st {};
    return Held(OpenParentAt(stream_.fd(), identity, st), st, error);
  }

  DosError ForEachOrdinaryFile(FileVisitor& visitor) override {
    turns_.TakeShared();
    const DosError error = Survey(visitor);
    turns_.EndShared();
    return error;
  }

  void TakeAppendTurn() override { turns_.TakeExclusive(); }
  void EndAppendTurn() override { turns_.EndExclusive(); }

  std::unique_ptr<OpenFile> OpenForAppend(std::string_view name, const FileIdentity& identity,
                                          HeldEntry* held, DosError& error) override {
    return OpenTheFile(name, identity, static_cast<PathHold*>(held),
                       OpenFlags(DescriptionAccess::kAppend), error);
  }

  std::unique_ptr<OpenFile> OpenDescription(std::string_view name, const FileIdentity& identity,
                                            HeldEntry* held, DescriptionAccess access,
                                            DosError& error) override {
    return OpenTheFile(name, identity, static_cast<PathHold*>(held), OpenFlags(access), error);
  }

 private:
  // A directory opened from this one, of the status `st` (-1: not, with errno telling why, 0
  // when there is nothing).
  static std::unique_ptr<Directory> Held(int fd, const struct stat& st, DosError& error) {
    if (fd < 0) {
      error = errno == 0 ? kNoError : DosErrorFromErrno(errno, FileOp::kRead);
      return nullptr;
    }
    auto held = std::make_unique<PosixDirectory>(fd, st);
    if ((error = held->error()) != kNoError) return nullptr;
    return held;
  }

  DosError Survey(FileVisitor& visitor) {
    struct stat dir {};
    if (fstat(stream_.fd(), &dir) != 0) return DosErrorFromErrno(errno, FileOp::kRead);
    const uid_t me = geteuid();
    StartOver();
    struct stat st {};
    bool viaLink = false;
    while (const struct dirent* entry = stream_.Next()) {
      if (VisitSubdirectory(stream_.fd(), *entry, visitor)) continue;
      std::shared_ptr<PathHold> held;
      if (kHasPathDescriptors && MayBeFile(*entry) && visitor.HoldsEntry(entry->d_name)) {
        if (!LookThroughHold(dir, entry->d_name, st, viaLink, held)) continue;
      } else if (!IsOrdinaryAreaEntry(stream_.fd(), dir, *entry, st, viaLink)) {
        continue;
      }
      const struct timespec& mtime = ModificationTime(st);
      const bool ownerTrusted = st.st_uid == me || st.st_uid == dir.st_uid;
      visitor.Visit(FoundFile{entry->d_name, StampOf(mtime), HostTimeOf(mtime), IdentityOf(st),
                              viaLink, ownerTrusted, std::move(held)});
    }
    return stream_.error();
  }

  // Whether the listing leaves open that the entry is an ordinary file.
  static bool MayBeFile(const struct dirent& entry) {
    return entry.d_name[0] != '.' &&
           (entry.d_type == DT_REG || entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN);
  }

  // Looks at the entry `name` through a descriptor of it that is kept: what was dated is then
  // the file that descriptor names, which no one can free and hand its number on while it is
  // held. A link is held as the link, which the append refuses.
  bool LookThroughHold(const struct stat& dir, const char* name, struct stat& st, bool& viaLink,
                       std::shared_ptr<PathHold>& held) {
    auto hold =
        std::make_shared<PathHold>(openat(stream_.fd(), name, kPathOnly | O_NOFOLLOW | O_CLOEXEC));
    if (hold->fd() < 0 && (errno == EMFILE || errno == ENFILE)) {
      // Out of descriptors: looked at as any other entry, the append then finds it by name.
      return fstatat(stream_.fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             IsOrdinaryAreaEntry(stream_.fd(), dir, name, st, viaLink);
    }
    if (hold->fd() < 0 || fstat(hold->fd(), &st) != 0 ||
        !IsOrdinaryAreaEntry(stream_.fd(), dir, name, st, viaLink)) {
      return false;
    }
    held = std::move(hold);
    return true;
  }

  // Opens with `flags` the file the survey found as `name` with `identity` (through `held`, its
  // hold on it, where it kept one). Opened for writing, the file is kept for this run alone
  // where the file system can (the write lease); opened to read alone, nobody is kept out.
  std::unique_ptr<OpenFile> OpenTheFile(std::string_view name, const FileIdentity& identity,
                                        PathHold* held, int flags, DosError& error) {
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
    // The name leads to a file of the surveyed identity; held, that is the surveyed file itself
    // (its number cannot have been handed on), and it must still have that one name.
    const int through = held != nullptr ? held->fd() : named.get();
    struct stat seen {};
    if (held != nullptr && (fstat(through, &seen) != 0 || !IsTheFile(seen, identity))) {
      error = kAccessDenied;
      return nullptr;
    }

    int fd = OpenNamedFile(through, entryName, st, flags, error);
    if (fd < 0) return nullptr;
    named.Reset();
    if (held != nullptr) held->Release();
    const bool writes = (flags & O_ACCMODE) != O_RDONLY;
    switch (writes && LeasesSeeEveryOpen(fd) ? TakeWriteLease(fd, flags) : Exclusion::kNone) {
      case Exclusion::kBusy:
        error = kSharingViolation;
        return nullptr;
      case Exclusion::kLeased:
        return Opened(fd, identity, true, error);
      case Exclusion::kNone:
        break;
    }
    return Opened(fd, identity, false, error);
  }

  // Opens with `flags` the file that the descriptor `through` names, whose entry is `name` with
  // the status `st`. Through /proc the file is this one whatever happens to the entry meanwhile;
  // without /proc only by its name, and only where no other user can change what the name leads
  // to: otherwise nothing is opened at all. A reader leaves the access time alone where it may
  // (the owner's run, or root's).
  int OpenNamedFile(int through, const std::string& name, const struct stat& st, int flags,
                    DosError& error) {
    const auto open = [&](int how) {
      int fd = kHasPathDescriptors ? ReopenThroughProc(through, how) : -1;
      if (fd < 0 && (!kHasPathDescriptors || errno == ENOENT)) {
        struct stat dir {};
        if (fstat(stream_.fd(), &dir) != 0 || !IsSteadyName(dir, st)) {
          errno = EACCES;
          return -1;
        }
        fd = openat(stream_.fd(), name.c_str(), how | O_NOFOLLOW);
      }
      return fd;
    };
    int fd = (flags & O_ACCMODE) == O_WRONLY ? -1 : open(flags | kNoAccessTime);
    if (fd < 0) fd = open(flags);
    if (fd < 0) error = DosErrorFromErrno(errno, FileOp::kWrite);
    return fd;
  }

  // The open file, once it is known to be the one surveyed (checked again: opened by name, the
  // entry may have changed since the look).
  static std::unique_ptr<OpenFile> Opened(int fd, const FileIdentity& identity, bool leased,
                                          DosError& error) {
    auto file = std::make_unique<PosixFile>(fd, FlushesWrites(fd, identity.volume));
    if (leased) file->SetLeased();
    struct stat st {};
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
  RunTurns turns_;
  FileIdentity identity_;
  bool read_ = false;
};

}  // namespace

std::unique_ptr<Directory> OpenDirectory(const std::string& dir, DosError& error) {
  const int fd = ResolveDirectory(dir);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    error = DosErrorFromErrno(errno == ENOENT ? ENOTDIR : errno, FileOp::kRead);
    if (fd >= 0) close(fd);
    return nullptr;
  }
  auto held = std::make_unique<PosixDirectory>(fd, st);
  if ((error = held->error()) != kNoError) return nullptr;
  return held;
}

}  // namespace veskar::posix
