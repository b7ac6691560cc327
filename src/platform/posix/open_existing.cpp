#include "platform/posix/open_existing.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/errno_error.h"
#include "platform/posix/ascii_case.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/ordinary_file.h"
#include "platform/posix/posix_file.h"

namespace veskar::posix {
namespace {

// O_NONBLOCK: an entry swapped for a FIFO after the look-up must not hang the open.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Opens the entry `name` of the directory `dirFd` for reading, the file `path` names; only
// regular files open.
std::unique_ptr<OpenFile> OpenEntry(int dirFd, const char* name, const std::string& path,
                                    DosError& error) {
  const int fd = openat(dirFd, name, kReadFlags);
  if (fd < 0) {
    error = DosErrorFromErrno(errno, FileOp::kRead);
    return nullptr;
  }
  auto file = std::make_unique<PosixFile>(fd);
  file->SetOpenedAs(path);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = DosErrorFromErrno(errno, FileOp::kRead);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    error = kAccessDenied;
    return nullptr;
  }
  error = kNoError;
  return file;
}

// Opens `path` by its exact name, where its directory may be searched but not listed (mode
// 0711). What the search would leave out is not found, and is never opened at all.
std::unique_ptr<OpenFile> OpenExactName(const std::string& path, std::string_view name,
                                        DosError& error) {
  struct stat seen {};
  if (fstatat(AT_FDCWD, path.c_str(), &seen, 0) != 0) {
    error = DosErrorFromErrno(errno, FileOp::kRead);
    return nullptr;
  }
  if (name.empty() || name[0] == '.' || !S_ISREG(seen.st_mode)) {
    error = kFileNotFound;
    return nullptr;
  }
  return OpenEntry(AT_FDCWD, path.c_str(), path, error);
}

}  // namespace

std::unique_ptr<OpenFile> OpenExisting(const std::string& path, DosError& error) {
  const std::size_t cut = path.rfind('/');
  const std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  const std::string_view wanted =
      cut == std::string::npos ? std::string_view(path) : std::string_view(path).substr(cut + 1);

  DirStream stream(dir);
  if (stream.error() == kAccessDenied) return OpenExactName(path, wanted, error);
  if ((error = stream.error()) != kNoError) return nullptr;
  struct stat st {};
  const struct dirent* entry = nullptr;
  while ((entry = stream.Next()) != nullptr) {
    if (EqualIgnoringAsciiCase(entry->d_name, wanted) && IsOrdinaryEntry(stream.fd(), *entry, st)) {
      break;
    }
  }
  if (entry == nullptr) {
    error = stream.error() != kNoError ? stream.error() : kFileNotFound;
    return nullptr;
  }
  return OpenEntry(stream.fd(), entry->d_name, dir + entry->d_name, error);
}

}  // namespace veskar::posix
