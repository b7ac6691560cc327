// A POSIX system without Linux's O_PATH reopening, getdents64, openat2, statfs types and
// leases: the directory is read through a stream of its own, and the rest goes without (see
// linux.h).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/linux.h"
#include "platform/posix/posix.h"

namespace veskar::posix {
namespace {

EntryType TypeOf(const struct dirent& entry) {
#ifdef DT_UNKNOWN
  switch (entry.d_type) {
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
#else
  (void)entry;
  return EntryType::kUnknown;
#endif
}

}  // namespace

int ReadEntries(int dirFd, bool, EntrySink& sink) {
  // A stream of its own on a copy of the descriptor, which shares its position: rewound always.
  const int copy = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return Failed();
  DIR* stream = fdopendir(copy);
  if (stream == nullptr) {
    const int error = Failed();
    close(copy);
    return error;
  }
  rewinddir(stream);
  int error = 0;
  for (;;) {
    errno = 0;
    const struct dirent* entry = readdir(stream);
    if (entry == nullptr) {
      error = -errno;  // readdir tells the end from a failure only by errno
      break;
    }
    if (!sink.Take(entry->d_name, TypeOf(*entry))) break;
  }
  closedir(stream);
  return error;
}

int OpenLinkFreeDirectory(int, const char*) {
  return -ENOSYS;
}

bool LinkFreeOpenMissing(int error) {
  return error == -ENOSYS;
}

int ProgramPathFromProc(std::string&) {
  return -ENOENT;
}

std::string DescriptorPathFromProc(int) {
  return {};
}

int OpenOwnDescriptors() {
  return -ENOENT;
}

int ReopenThroughProc(int, int, int) {
  return -ENOENT;
}

int WriteAccessThroughProc(int, int) {
  return -ENOENT;
}

int StatusAt(int dirFd, const char* name, int flags, struct stat& st, unsigned& timeLocks) {
  timeLocks = kTimeLocksUnknown;
  const int done = name[0] == '\0' ? fstat(dirFd, &st) : fstatat(dirFd, name, &st, flags);
  return done == 0 ? 0 : Failed();
}

bool HasFileOwnerCapability() {
  return geteuid() == 0;
}

FileSystemTraits TraitsOfFileSystem(int) {
  return FileSystemTraits{};
}

int TakeWriteLease(int, int&, int) {
  return kNotLeased;
}

}  // namespace veskar::posix
