// What only Linux has, for the POSIX host: descriptors that name a file without opening it
// (O_PATH), /proc, the file system types of statfs, write leases, openat2 and getdents64.
// linux.cpp asks Linux; portable.cpp, built for any other POSIX system, does without: the
// program's path is found from the name it was started under, the append opens its file by name
// (only where no other user can change what the name leads to), no file's resolved path is known
// without its name, every file is flushed, nobody is kept out of the description, and paths are
// walked a name at a time.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace veskar::posix {

// Looking at a device or a FIFO through an O_PATH descriptor has no effect on it. Where the
// system has none, a plain read-only open has to do.
#ifdef O_PATH
inline constexpr bool kHasPathDescriptors = true;
inline constexpr int kPathOnly = O_PATH;
#else
inline constexpr bool kHasPathDescriptors = false;
inline constexpr int kPathOnly = O_RDONLY | O_NONBLOCK | O_NOCTTY;
#endif

#ifdef O_NOATIME
inline constexpr int kNoAccessTime = O_NOATIME;
#else
inline constexpr int kNoAccessTime = 0;
#endif

// --- Reading a directory -------------------------------------------------------------------------

enum class EntryType { kFile, kLink, kDirectory, kOther, kUnknown };

class EntrySink {
 public:
  // Takes one entry of the directory (`name` is valid during the call); false stops the reading.
  virtual bool Take(const char* name, EntryType type) = 0;

 protected:
  ~EntrySink() = default;
};

// Hands every entry of the directory `dirFd` (opened for reading) to `sink` in the directory's
// order, from its start: a descriptor not read yet is there, and `rewind` false saves the call
// that would take it there. 0, or -errno of the read that failed.
int ReadEntries(int dirFd, bool rewind, EntrySink& sink);

// --- openat2 -------------------------------------------------------------------------------------

// The longest path one call takes (PATH_MAX less its terminating zero).
inline constexpr std::size_t kLinkFreePathMax = 4095;

// Opens the directory `path` below the directory `dirFd` as a descriptor that names it (O_PATH),
// following no symbolic link on the way, the last name included. -ELOOP where a link is on the
// way; another -errno as openat gives it.
int OpenLinkFreeDirectory(int dirFd, const char* path);

// Whether `error`, from OpenLinkFreeDirectory, says that the call cannot be made here at all (no
// openat2 before Linux 5.6, or a filter that refuses it).
bool LinkFreeOpenMissing(int error);

// --- /proc ---------------------------------------------------------------------------------------

// The full path of the running program file (/proc/self/exe); 0 or -errno.
int ProgramPathFromProc(std::string& path);

// The full path of the file behind our descriptor `fd`, every link resolved, or empty.
std::string DescriptorPathFromProc(int fd);

// A descriptor of the directory in which /proc names our descriptors (/proc/self/fd): a reopen
// through it looks up one name instead of four. -errno where there is none.
int OpenOwnDescriptors();

// Opens with `flags` the file that `fd` (an O_PATH descriptor) names, as a new open file
// description, through `own` (OpenOwnDescriptors; -1: by the whole path); -ENOENT where the
// system cannot.
int ReopenThroughProc(int own, int fd, int flags);

// Whether the process may write the file behind our descriptor `fd`, as the kernel checks it for
// an open (permission bits, access lists, a read-only mount, an immutable or append-only file),
// asked through `own` (OpenOwnDescriptors; -1: by the whole path) without opening anything: 0 or
// -errno; -ENOENT where the system cannot tell.
int WriteAccessThroughProc(int own, int fd);

// --- Who may set a file's time ------------------------------------------------------------------

// The attributes that keep a file's time from being set, and the mark of a file system that does
// not say whether a file has them.
inline constexpr unsigned kAppendOnly = 1;
inline constexpr unsigned kImmutable = 2;
inline constexpr unsigned kTimeLocksUnknown = 4;

// The status of the entry `name` of the directory `dirFd` as fstatat gives it with `flags`
// (AT_SYMLINK_NOFOLLOW; an empty name: `dirFd` itself), and in `timeLocks` the attributes that
// keep its time from being set (kAppendOnly, kImmutable), or kTimeLocksUnknown: asked in one
// call. 0 or -errno.
int StatusAt(int dirFd, const char* name, int flags, struct stat& st, unsigned& timeLocks);

// As StatusAt, of the open file `fd`.
inline int StatusOfOpenFile(int fd, struct stat& st, unsigned& timeLocks) {
  return StatusAt(fd, "", 0, st, timeLocks);
}

// Whether the process has CAP_FOWNER in its effective set: it may then set the time of a file
// of another user's as its owner may.
bool HasFileOwnerCapability();

// --- File systems and leases ---------------------------------------------------------------------

// What the file system a file is on does, as statfs tells it.
struct FileSystemTraits {
  // It may keep a write error until the data is flushed (network file systems and FUSE).
  bool reportsWriteErrorsLate = true;
  // A lease on a file sees every open of it (a local file system; a network one's sees only this
  // machine's programs, and FUSE is counted with them).
  bool leasesSeeEveryOpen = false;
};

// What the file system of `fd` does; where unknown, the safe side (flush, trust no lease).
FileSystemTraits TraitsOfFileSystem(int fd);

// TakeWriteLease's outcomes besides a failure.
inline constexpr int kLeased = 1;     // whoever opens the file now waits for its close
inline constexpr int kNotLeased = 0;  // others are not kept out: only readers have it open

// Takes a write lease on `fd`, the file opened for writing with `flags`. Where another program
// has the file open, none of them for writing, goes without, and `fd` may then be the same file
// opened anew (through `own`, as ReopenThroughProc). -EBUSY where another program has it open for
// writing; on any failure `fd` is closed (-1).
int TakeWriteLease(int own, int& fd, int flags);

}  // namespace veskar::posix
