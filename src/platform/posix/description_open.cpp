// The description's open for the append (Directory::OpenDescription): the file the listing
// dated, through the listing's handle on it, and nothing else, not even for an instant; kept
// from other writers while it is appended to.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <limits>
#include <string>
#include <vector>

#include "platform/errno_error.h"
#include "platform/posix/linux.h"
#include "platform/posix/posix.h"

namespace veskar::posix {
namespace {

using FileResult = Result<std::unique_ptr<OpenFile>>;

// What an open that met another program's lease on the file fails with (a read lease, as an NFS or
// SMB server takes for a remote reader, or a writer's): the kernel has asked the holder to end it,
// and the open is tried again (OpenDescriptionIn). No run reports it.
constexpr DosError kLeaseBeingBroken = -1;

// How long the open waits at most for another program's lease to end: a holder that lets go at the
// break does so within milliseconds, and for one that does not the kernel waits its lease-break
// time (45 s by default).
constexpr std::int64_t kLeasePatienceNs = 1'000'000'000;

FileResult Failure(int error, FileOp op) {
  if (error == -EWOULDBLOCK) return FileResult::Failure(kLeaseBeingBroken);
  return FileResult::Failure(DosErrorFromErrno(-error, op));
}

std::int64_t MonotonicNs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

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

// The description's entry, not opened: its name as the listing gave it or in another letter
// case, and its status then.
struct NamedEntry {
  std::string name;
  struct stat st {};
};

// How many times the description's entry is looked for again where a look by its name found
// nothing or another file: a rename in letter case between two looks costs one more, and a name
// that changes again before every look is given up on after these.
constexpr int kLookUpRounds = 4;

// OpenNamedFile's outcomes where the name, opened by it, led to another file (closed again), and
// where it opens nothing, as no other user may be able to change what the name leads to.
constexpr int kOtherFile = std::numeric_limits<int>::min();
constexpr int kNotOpenedByName = std::numeric_limits<int>::min() + 1;

void NameLook() {
  if (beforeNameLook) beforeNameLook();
}

// Looks at the entry `found.name` of the directory `dirFd` without following a link: with
// `pathOnly`, through a descriptor that names it (O_PATH) and is kept there, so that what it names
// is what was checked. 0 or -errno.
int Status(int dirFd, Descriptor* pathOnly, NamedEntry& found) {
  NameLook();
  if (pathOnly == nullptr) {
    return fstatat(dirFd, found.name.c_str(), &found.st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : Failed();
  }
  pathOnly->Reset(openat(dirFd, found.name.c_str(), kPathOnly | O_NOFOLLOW | O_CLOEXEC));
  if (pathOnly->get() < 0) return Failed();
  return fstat(pathOnly->get(), &found.st) == 0 ? 0 : Failed();
}

// The entry of the directory named as `entry` in any letter case that is still the file the
// listing found, the first such in the directory's order, looked at as Status does. -ENOENT
// where none is (an entry gone between the reading and its look is none).
int FindTheFile(int dirFd, const Entry& entry, Descriptor* pathOnly, NamedEntry& found) {
  std::vector<std::string> names;
  NameLook();
  if (const int error = NamesInAnyCase(dirFd, entry.name, names); error != 0) return error;
  for (std::string& name : names) {
    found.name = std::move(name);
    const int error = Status(dirFd, pathOnly, found);
    if (error == 0 && IdentityOf(found.st) == entry.identity) return 0;
    if (error != 0 && error != -ENOENT) return error;
  }
  return -ENOENT;
}

// Finds the description's entry in the directory `dirFd`, without following a link: by the name
// the listing gave it or, where that names nothing or another file, as the entry in another
// letter case that is still the file the listing found (renamed since, or while this looks: the
// directory is read again, a few times, while it is not found). Where it is in none, `found` is
// the listed name as the first look found it: nothing (-ENOENT), or another file, which the caller
// refuses. 0 or -errno.
int LookUp(int dirFd, const Entry& entry, Descriptor* pathOnly, NamedEntry& found) {
  found.name = entry.name;
  const int error = Status(dirFd, pathOnly, found);
  if (error != 0 && error != -ENOENT) return error;
  if (error == 0 && IdentityOf(found.st) == entry.identity) return 0;
  NamedEntry other;
  Descriptor otherPath;
  for (int round = 0; round < kLookUpRounds; ++round) {
    const int again = FindTheFile(dirFd, entry, pathOnly != nullptr ? &otherPath : nullptr, other);
    if (again == 0) {
      found = std::move(other);
      if (pathOnly != nullptr) pathOnly->Reset(otherPath.Release());
      return 0;
    }
    if (again != -ENOENT) return again;
  }
  return error;
}

// Opens with `flags` the file that the descriptor `through` names (-1: none), whose entry is
// `entry` in the directory `dirFd` of status `dir`, the file `identity`. Through /proc the file is
// this one whatever happens to the entry meanwhile; without /proc only by its name, and only where
// no other user can change what the name leads to: otherwise nothing is opened at all
// (kNotOpenedByName). A reader
// leaves the access time alone where it may (the owner's run, or root's). A descriptor, or -errno;
// by name, -ENOENT where the name has gone by then, and kOtherFile where it leads to another file.
int OpenNamedFile(Session& session, int through, int dirFd, const struct stat& dir,
                  const NamedEntry& entry, const FileIdentity& identity, int flags) {
  const auto open = [&](int how) {
    const int fd =
        through >= 0 ? ReopenThroughProc(session.OwnDescriptors(), through, how) : -ENOENT;
    if (fd != -ENOENT) return fd;
    if (!IsSteadyName(session.user(), dir, entry.st)) return kNotOpenedByName;
    NameLook();
    const int named = openat(dirFd, entry.name.c_str(), how | O_NOFOLLOW);
    if (named < 0) return Failed();
    struct stat st {};
    if (fstat(named, &st) == 0 && IdentityOf(st) != identity) {
      close(named);
      return kOtherFile;
    }
    return named;
  };
  if ((flags & O_ACCMODE) != O_WRONLY && kNoAccessTime != 0) {
    const int fd = open(flags | kNoAccessTime);
    if (fd != -EPERM) return fd;  // not the owner's run: without
  }
  return open(flags);
}

// Whether an open for appending of the file `fd`, the entry `entry` of the directory `dirFd` of
// status `dir`, would be refused for want of the right to write it, found out without opening it
// for writing: the kernel asked through /proc or, without /proc, by the name where no other user
// can change what it leads to. An append-only file may be appended to all the same. -errno, or 0
// where it would not be refused (or the host cannot tell).
int WriteDenied(Session& session, int fd, int dirFd, const struct stat& dir,
                const NamedEntry& entry) {
  int denied = WriteAccessThroughProc(session.OwnDescriptors(), fd);
  if (denied == -ENOENT && IsSteadyName(session.user(), dir, entry.st)) {
    NameLook();
    denied = faccessat(dirFd, entry.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0
                 ? 0
                 : Failed();
  }
  if (denied == -ENOENT) return 0;
  if (denied == -EPERM) {
    struct stat st {};
    unsigned locks = kTimeLocksUnknown;
    if (StatusOfOpenFile(fd, st, locks) == 0 && (locks & kAppendOnly) != 0) return 0;
  }
  return denied;
}

// What the open's look at the file, of status `st` with the attributes `timeLocks`, tells of this
// run's right to set its time.
TimeRight RightToSetTime(Session& session, const struct stat& st, unsigned timeLocks) {
  TimeRight right;
  right.looked = true;
  right.othersFile = session.user() != 0 && st.st_uid != session.user();
  const bool locked = (timeLocks & (kAppendOnly | kImmutable)) != 0;
  right.may = !locked && (st.st_uid == session.user() || session.OwnsEveryFile());
  return right;
}

}  // namespace

bool Session::OwnsEveryFile() {
  if (ownsEveryFile_ < 0) ownsEveryFile_ = HasFileOwnerCapability() ? 1 : 0;
  return ownsEveryFile_ == 1;
}

FileSystemTraits Session::TraitsOf(int fd, std::uint64_t device) {
  if (device != traitsDevice_) {
    traits_ = TraitsOfFileSystem(fd);
    traitsDevice_ = device;
  }
  return traits_;
}

Session::~Session() {
  if (ownDescriptors_ >= 0) close(ownDescriptors_);
}

int Session::OwnDescriptors() {
  if (ownDescriptors_ < 0 && !noOwnDescriptors_) {
    const int fd = OpenOwnDescriptors();
    if (fd >= 0) ownDescriptors_ = fd;
    noOwnDescriptors_ = fd < 0 && fd != -EMFILE && fd != -ENFILE;
  }
  return ownDescriptors_;
}

// As OpenDescriptionIn, once.
static FileResult OpenOnce(Session& session, int dirFd, const struct stat& dir, const Entry& entry,
                           DescriptionAccess access) {
  // The entry is named, not opened, until it is known to be the file the listing dated: a
  // regular file of that identity with this one name, and not read-only. Through the listing's
  // handle it is that file itself, whose number cannot have been handed on; without one (the
  // listing was out of descriptors, or an earlier open closed it), through a descriptor that names
  // what the name led to when it was checked.
  const bool kept = entry.handle != nullptr && entry.handle->open();
  const int handle = kept ? static_cast<int>(entry.handle->native()) : -1;
  NamedEntry named;
  Descriptor pathOnly;
  const bool byName = handle < 0 && kHasPathDescriptors;
  const int flags = OpenFlags(access);
  int fd = -1;
  // Opened by its name (without /proc), the entry may have been renamed in letter case between
  // the look and the open: it is looked for again.
  for (int round = 1;; ++round) {
    if (const int error = LookUp(dirFd, entry, byName ? &pathOnly : nullptr, named); error != 0) {
      return Failure(error, FileOp::kWrite);
    }
    if (const DosError other = NotTheFile(named.st, entry.identity)) {
      return FileResult::Failure(other);
    }
    if (IsReadOnly(named.st)) return FileResult::Failure(kReadOnlyFile);
    const int through = byName ? pathOnly.get() : handle;
    fd = OpenNamedFile(session, through, dirFd, dir, named, entry.identity, flags);
    if ((fd != -ENOENT && fd != kOtherFile) || round == kLookUpRounds) break;
  }
  if (fd == kOtherFile) return FileResult::Failure(kReplacedFile);
  if (fd == kNotOpenedByName) return FileResult::Failure(kChangeableName);
  // The permissions of the file: only a run as root passes over them.
  if (fd == -EACCES) return FileResult::Failure(kNoPermission);
  if (fd < 0) return Failure(fd, FileOp::kWrite);
  // Opened to read alone (a run that writes nothing), refused where the append's open would be.
  if ((flags & O_ACCMODE) == O_RDONLY) {
    if (const int denied = WriteDenied(session, fd, dirFd, dir, named); denied != 0) {
      close(fd);
      return denied == -EACCES ? FileResult::Failure(kNoPermission)
                               : Failure(denied, FileOp::kWrite);
    }
  }
  // Open now, the file needs them no more: a descriptor more of it keeps the lease away (on Linux
  // before 5.3, even one that only names it).
  pathOnly.Reset();
  if (kept) entry.handle->Close();

  // Opened for writing, the file is kept for this run alone where the file system can (the write
  // lease); opened to read alone, nobody is kept out.
  const FileSystemTraits traits = session.TraitsOf(fd, entry.identity.volume);
  const bool writes = (flags & O_ACCMODE) != O_RDONLY;
  int exclusion = kNotLeased;
  if (writes && traits.leasesSeeEveryOpen)
    exclusion = TakeWriteLease(session.OwnDescriptors(), fd, flags);
  if (exclusion == -EBUSY) return FileResult::Failure(kBeingWritten);
  if (exclusion < 0) return Failure(exclusion, FileOp::kWrite);

  // Checked again once open: opened by name, the entry may have changed since it was checked, and a
  // second name may have come meanwhile.
  struct stat st {};
  unsigned timeLocks = kTimeLocksUnknown;
  if (const int error = StatusOfOpenFile(fd, st, timeLocks); error != 0) {
    close(fd);
    return Failure(error, FileOp::kRead);
  }
  const bool leased = exclusion == kLeased;
  std::unique_ptr<OpenFile> file = FileOn(fd, FileOptions{traits.reportsWriteErrorsLate,
                                                          {},
                                                          leased ? st.st_size : -1,
                                                          RightToSetTime(session, st, timeLocks)});
  if (const DosError other = NotTheFile(st, entry.identity)) return FileResult::Failure(other);
  return file;
}

FileResult OpenDescriptionIn(Session& session, int dirFd, const struct stat& dir,
                             const Entry& entry, DescriptionAccess access) {
  // Where another program's lease keeps the file, the open is tried again until it has let go
  // (found by name then, where the first try closed the listing's handle), but not for long.
  const std::int64_t until = MonotonicNs() + kLeasePatienceNs;
  for (long pauseNs = 1'000'000;; pauseNs = pauseNs < 16'000'000 ? pauseNs * 2 : pauseNs) {
    FileResult file = OpenOnce(session, dirFd, dir, entry, access);
    if (!file.failed() || file.error() != kLeaseBeingBroken) return file;
    if (MonotonicNs() >= until) return FileResult::Failure(kLeaseKept);
    const struct timespec pause { 0, pauseNs };
    nanosleep(&pause, nullptr);
  }
}

}  // namespace veskar::posix
