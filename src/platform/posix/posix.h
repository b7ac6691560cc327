// The parts of the POSIX host that meet in more than one file. host.cpp is the Host itself;
// directory.cpp lists an open directory, entry.cpp says what an entry is, description_open.cpp
// and open_existing.cpp open files, file.cpp is the open file, lock.cpp the locks between runs and
// resolve.cpp the way to a directory. What only Linux has is behind linux.h.
//
// Errors: a function that can fail returns -errno (or a descriptor, >= 0), so errno is read once,
// right after the call that set it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/posix/linux.h"

namespace veskar::posix {

// -errno of the call that just failed.
inline int Failed() {
  return -errno;
}

// A descriptor that is closed however the function holding it ends.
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

// What the host knows for the whole run: whom it runs as, asked once; the traits of the file
// system it last opened a description on (a walk meets the same one area after area); and the
// directory /proc names our descriptors in, opened at the first description's open and kept.
class Session {
 public:
  Session() = default;
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  uid_t user() const { return user_; }
  FileSystemTraits TraitsOf(int fd, std::uint64_t device);
  // Whether this run may set the time of other users' files (HasFileOwnerCapability): asked once.
  bool OwnsEveryFile();
  // The descriptor of /proc/self/fd, or -1 where there is none (out of descriptors: next time).
  int OwnDescriptors();

 private:
  uid_t user_ = geteuid();
  std::uint64_t traitsDevice_ = ~std::uint64_t{0};
  FileSystemTraits traits_;
  int ownDescriptors_ = -1;
  bool noOwnDescriptors_ = false;
  int ownsEveryFile_ = -1;  // -1: not asked yet
};

// --- entry.cpp: what an entry is -----------------------------------------------------------------

FileIdentity IdentityOf(const struct stat& st);
HostTime ModifiedOf(const struct stat& st);

// With no write permission bit at all a file is read-only, for root as for everyone else.
bool IsReadOnly(const struct stat& st);

// kNoError for a regular file; else the error of what it is instead (a link, a directory, a FIFO,
// a device, another kind of file).
DosError NotRegular(const struct stat& st);

// kNoError for a regular file with one name, of `identity`; else the error of what it is
// instead: a link, no regular file (a directory, a FIFO, a device), another file, a hard link.
DosError NotTheFile(const struct stat& st, const FileIdentity& identity);

// The link rule (Host::OpenDirectory): whether the link of status `link`, in the directory of
// status `dir`, is one that no other user can have put there.
bool IsTrustedLink(uid_t user, const struct stat& dir, const struct stat& link);

// Whether no other user can make the name of `entry`, in the directory of status `dir`, lead to
// another file: the directory is root's or `user`'s and nobody else may write to it, or it is
// sticky and the entry is root's or `user`'s.
bool IsSteadyName(uid_t user, const struct stat& dir, const struct stat& entry);

// Whether an entry of the listed name and type may be an ordinary file: the listing asks the
// visitor whether to keep a handle on such entries alone.
bool MayBeOrdinaryFile(const char* name, EntryType type);

// What the listing makes of one entry of an area.
struct AreaEntry {
  enum Kind { kNothing, kFile, kDirectory };
  Kind kind = kNothing;
  // The status of the file (the one a link leads to), or of the directory.
  struct stat st {};
  // Reached through a link the link rule lets the listing follow.
  bool viaLink = false;
  // A descriptor on the entry itself (O_PATH) where one was to be kept; else -1.
  int handle = -1;
};

// Stats the entry `name`, of the type the listing gave it, in the directory `dirFd` of status
// `dir`: an ordinary file of an area (a regular file, or a link to one that the link rule lets the
// listing follow) or, where `directories`, a subdirectory (no link to one); a name that begins
// with '.' is neither. Where `keep`, a file is stat'ed through a descriptor that is kept for it.
AreaEntry StatAreaEntry(uid_t user, int dirFd, const struct stat& dir, const char* name,
                        EntryType type, bool directories, bool keep);

// An EntryHandle on the descriptor `fd`, which it closes.
std::shared_ptr<const EntryHandle> HandleOn(int fd);

// Every entry of the directory `dirFd` named `name` without regard to letter case, in the
// directory's order, read from its start; 0 or -errno.
int NamesInAnyCase(int dirFd, std::string_view name, std::vector<std::string>& found);

// --- directory.cpp -------------------------------------------------------------------------------

// The Directory of `fd`, opened for reading, whose status is `st`.
std::unique_ptr<Directory> DirectoryOn(Session& session, int fd, const struct stat& st);

// --- description_open.cpp ------------------------------------------------------------------------

// As Directory::OpenDescription, for the directory `dirFd` of status `dir`.
Result<std::unique_ptr<OpenFile>> OpenDescriptionIn(Session& session, int dirFd,
                                                    const struct stat& dir, const Entry& entry,
                                                    DescriptionAccess access);

// For tests alone: called before each look the description's open takes at a name in the
// directory (a stat or an open by name, a reading of the directory), so that a test can rename
// the description in the very gap between two looks. Empty otherwise, and then costs nothing.
inline std::function<void()> beforeNameLook;

// --- open_existing.cpp ---------------------------------------------------------------------------

Result<std::unique_ptr<OpenFile>> OpenExistingFile(const std::string& path);

// --- file.cpp ------------------------------------------------------------------------------------

// What the description's open found of this run's right to set the file's time, so that
// CanSetModified answers without asking the system again.
struct TimeRight {
  bool looked = false;  // the open looked; else the file cannot tell
  // The owner rule and the file's attributes let this run set it: as the owner or with
  // CAP_FOWNER, and the file neither append-only nor immutable.
  bool may = true;
  bool othersFile = false;  // the file is not this run's user's, and the run is not root's
};

// What an open file does besides reading and writing.
struct FileOptions {
  // Flush makes the file system report its write errors now (FileSystemTraits).
  bool flushWrites = false;
  // The path it was opened by, for ResolvedPath where /proc cannot tell it.
  std::string openedAs;
  // Its size at the open, under the lease: until this run writes, no other program can change
  // it. -1 where not known.
  std::int64_t sizeUnderLease = -1;
  TimeRight time;
};

// Takes over `fd`.
std::unique_ptr<OpenFile> FileOn(int fd, FileOptions options);

// --- lock.cpp ------------------------------------------------------------------------------------

// The locks between this user's runs on one directory (Host::LockDirectory): byte-range locks of
// one open file description on a lock file that only that user can reach, one byte per directory.
// The lock file is opened at the first lock and kept until the object goes.
class LockFile {
 public:
  explicit LockFile(uid_t user) : user_(user) {}
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Waits at most `patienceMs` for the lock on the directory `dir`; null where it went on
  // without it.
  std::unique_ptr<DirectoryLock> Lock(const FileIdentity& dir, LockKind kind, int patienceMs);

  // Whether Lock can lock at all: the lock file is open, or may be at the next lock (this one found
  // the run out of descriptors).
  bool Available();

 private:
  // The lock file's descriptor, -errno where there is none.
  int Opened();

  uid_t user_;
  int fd_ = -1;
  // No place for a lock file, as the first try found: no other is made.
  bool noPlace_ = false;
};

// --- resolve.cpp ---------------------------------------------------------------------------------

// Resolves `path` so that each symbolic link on the way is looked at before it is followed, and
// only one the link rule trusts is. Returns the directory opened for reading, or -errno (-ELOOP
// for a link that is not followed).
int ResolveDirectory(uid_t user, const std::string& path);

// The target of the symbolic link `path` in the directory `dirFd` (an empty path: the link that
// `dirFd` itself names, an O_PATH descriptor), at any length; 0 or -errno.
int ReadLinkAt(int dirFd, const char* path, std::string& target);

// The absolute path of `path` with every link in it resolved, read one at a time from the first
// name on (no /proc needed); empty when some name cannot be resolved.
std::string ResolvedPathOf(const std::string& path);

}  // namespace veskar::posix
