// Linux: O_PATH descriptors reopened through /proc, getdents64, openat2, statx's attributes, the
// file system types of statfs and write leases.
#include "platform/posix/linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/posix/posix.h"

namespace veskar::posix {
namespace {

// Where Linux names the file behind one of our descriptors.
std::string SelfDescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

EntryType TypeOf(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryType::kFile;
    case DT_LNK:
      return EntryType::kLink;
    case DT_DIR:
      return EntryType::kDirectory;
    case DT_UNKNOWN:
      return EntryType::kUnknown;
    default:
      return EntryType::kOther;
  }
}

// Network file systems and FUSE, by the type statfs gives them.
bool IsNetworkOrFuse(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x6B414653:  // AFS
    case 0x5346414F:  // OpenAFS
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
    case 0x0BD00BD0:  // Lustre
    case 0x47504653:  // GPFS
    case 0x01161970:  // GFS2
      return true;
    default:
      return false;
  }
}

}  // namespace

int ReadEntries(int dirFd, bool rewind, EntrySink& sink) {
  if (rewind && lseek(dirFd, 0, SEEK_SET) < 0) return Failed();
  // Records of struct dirent64's layout, as glibc's readdir reads them (and with its block size),
  // without the directory stream's own calls.
  alignas(struct dirent64) char block[32 * 1024];
  for (;;) {
    const ssize_t got = getdents64(dirFd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failed();
    if (got == 0) return 0;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      struct dirent64 entry;
      std::memcpy(&entry, block + at, offsetof(struct dirent64, d_name));
      const char* name = block + at + offsetof(struct dirent64, d_name);
      if (!sink.Take(name, TypeOf(entry.d_type))) return 0;
      at += entry.d_reclen;
    }
  }
}

int OpenLinkFreeDirectory(int dirFd, const char* path) {
  // Called by its number: glibc before 2.36 has no wrapper for it.
#ifdef SYS_openat2
  struct open_how how {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, dirFd, path, &how, sizeof how);
  return fd < 0 ? Failed() : static_cast<int>(fd);
#else
  (void)dirFd;
  (void)path;
  return -ENOSYS;
#endif
}

bool LinkFreeOpenMissing(int error) {
  return error == -ENOSYS || error == -EPERM || error == -EINVAL || error == -E2BIG;
}

int ProgramPathFromProc(std::string& path) {
  return ReadLinkAt(AT_FDCWD, "/proc/self/exe", path);
}

std::string DescriptorPathFromProc(int fd) {
  std::string path;
  if (ReadLinkAt(AT_FDCWD, SelfDescriptorPath(fd).c_str(), path) != 0 || path.empty() ||
      path[0] != '/') {
    return {};
  }
  return path;
}

int OpenOwnDescriptors() {
  const int fd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? Failed() : fd;
}

int ReopenThroughProc(int own, int fd, int flags) {
  const int opened = own >= 0 ? openat(own, std::to_string(fd).c_str(), flags)
                              : open(SelfDescriptorPath(fd).c_str(), flags);
  return opened < 0 ? Failed() : opened;
}

int WriteAccessThroughProc(int own, int fd) {
  const int checked = own >= 0
                          ? faccessat(own, std::to_string(fd).c_str(), W_OK, AT_EACCESS)
                          : faccessat(AT_FDCWD, SelfDescriptorPath(fd).c_str(), W_OK, AT_EACCESS);
  return checked == 0 ? 0 : Failed();
}

namespace {

// A time of statx's as struct stat has it (a 32-bit time_t takes it as fstat would).
struct timespec TimeOf(const struct statx_timestamp& time) {
  struct timespec converted {};
  converted.tv_sec = static_cast<time_t>(time.tv_sec);
  converted.tv_nsec = static_cast<long>(time.tv_nsec);
  return converted;
}

}  // namespace

int StatusAt(int dirFd, const char* name, int flags, struct stat& st, unsigned& timeLocks) {
  // As fstatat looks: an automount point is not mounted by a look at it.
  flags |= AT_NO_AUTOMOUNT;
  if (name[0] == '\0') flags |= AT_EMPTY_PATH;
  struct statx sx {};
  if (statx(dirFd, name, flags, STATX_BASIC_STATS, &sx) != 0) {
    const int error = Failed();
    // A system call filter (a container's) may refuse statx alone: fstatat, without attributes.
    if (error != -EPERM && error != -ENOSYS && error != -EINVAL) return error;
    timeLocks = kTimeLocksUnknown;
    return fstatat(dirFd, name, &st, flags) == 0 ? 0 : Failed();
  }
  // As glibc's fstat makes it of statx where that is its call.
  st = {};
  st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st.st_ino = sx.stx_ino;
  st.st_mode = sx.stx_mode;
  st.st_nlink = sx.stx_nlink;
  st.st_uid = sx.stx_uid;
  st.st_gid = sx.stx_gid;
  st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
  st.st_size = static_cast<off_t>(sx.stx_size);
  st.st_blksize = static_cast<blksize_t>(sx.stx_blksize);
  st.st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
  st.st_atim = TimeOf(sx.stx_atime);
  st.st_mtim = TimeOf(sx.stx_mtime);
  st.st_ctim = TimeOf(sx.stx_ctime);
  constexpr std::uint64_t kLocks = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  if ((sx.stx_attributes_mask & kLocks) != kLocks) {
    timeLocks = kTimeLocksUnknown;
  } else {
    timeLocks = ((sx.stx_attributes & STATX_ATTR_APPEND) != 0 ? kAppendOnly : 0u) |
                ((sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0 ? kImmutable : 0u);
  }
  return 0;
}

// Asked by the system call: glibc has no wrapper for it.
bool HasFileOwnerCapability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return geteuid() == 0;
  return (data[CAP_FOWNER / 32].effective >> (CAP_FOWNER % 32) & 1u) != 0;
}

FileSystemTraits TraitsOfFileSystem(int fd) {
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return FileSystemTraits{};
  const bool remote = IsNetworkOrFuse(fs);
  return FileSystemTraits{remote, !remote};
}

// The kernel gives a write lease only while no other open file description has the file open,
// and then makes every new opener wait until it ends (before Linux 5.3, even a descriptor that
// only names the file counts as an open, so the caller closes its own first). Breaking the lease
// sends SIGIO, which the host ignores: the lease ends with the close, right after the time is put
// back.
int TakeWriteLease(int own, int& fd, int flags) {
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return kLeased;
  // Not a lease of ours to have (another owner's file) or none on this file system: as before.
  if (errno != EAGAIN) return kNotLeased;
  // Somebody has it open. A reader (one holding a lock on it, say) does no harm and must not
  // keep the text out; a writer would write over it. A read lease is given only while nobody has
  // the file open for writing, and only on a descriptor open for reading alone: `fd` would count
  // itself, so it is closed on the way and the file opened anew.
  const int reader = ReopenThroughProc(own, fd, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  close(fd);
  fd = -1;
  // Without /proc a reader cannot be told from a writer: taken for one, on the safe side.
  if (reader < 0) return reader == -ENOENT ? -EBUSY : reader;
  const Descriptor reading(reader);
  if (fcntl(reader, F_SETLEASE, F_RDLCK) != 0) return errno == EAGAIN ? -EBUSY : Failed();
  fcntl(reader, F_SETLEASE, F_UNLCK);
  fd = ReopenThroughProc(own, reader, flags);
  if (fd < 0) {
    const int error = fd;
    fd = -1;
    return error;
  }
  return kNotLeased;
}

}  // namespace veskar::posix
