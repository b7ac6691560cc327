// The template's open (Host::OpenExisting): an existing file for reading, links followed, its
// last name found without regard to letter case.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/ascii_case.h"
#include "platform/errno_error.h"
#include "platform/posix/linux.h"
#include "platform/posix/posix.h"

namespace veskar::posix {
namespace {

using FileResult = Result<std::unique_ptr<OpenFile>>;

FileResult Failure(int error) {
  return FileResult::Failure(DosErrorFromErrno(-error, FileOp::kRead));
}

// O_NONBLOCK: an entry swapped for a FIFO after the look-up must not hang the open.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Opens the entry `name` of the directory `dirFd` for reading, the file `path` names; only
// regular files open.
FileResult OpenEntry(int dirFd, const char* name, const std::string& path) {
  const int fd = openat(dirFd, name, kReadFlags);
  if (fd < 0) return Failure(Failed());
  std::unique_ptr<OpenFile> file = FileOn(fd, FileOptions{false, path, -1, {}});
  struct stat st {};
  if (fstat(fd, &st) != 0) return Failure(Failed());
  if (const DosError other = NotRegular(st)) return FileResult::Failure(other);
  return file;
}

// Opens `path` by its exact name, where its directory may be searched but not listed (mode
// 0711). What a listing would leave out is not found, and is never opened at all.
FileResult OpenExactName(const std::string& path, std::string_view name) {
  struct stat seen {};
  if (fstatat(AT_FDCWD, path.c_str(), &seen, 0) != 0) return Failure(Failed());
  if (name.empty() || name[0] == '.' || !S_ISREG(seen.st_mode)) {
    return FileResult::Failure(kFileNotFound);
  }
  return OpenEntry(AT_FDCWD, path.c_str(), path);
}

// The first entry of the directory whose name is `wanted` in any letter case and that is an
// ordinary file: a regular file, or a link to one (every link is followed: the template lies
// beside the program), whose name does not begin with '.'. The entry's type from the listing
// saves a stat of what cannot match.
class Search final : public EntrySink {
 public:
  Search(int dirFd, std::string_view wanted) : dirFd_(dirFd), wanted_(wanted) {}

  bool Take(const char* name, EntryType type) override {
    if (name[0] == '.' || type == EntryType::kDirectory || type == EntryType::kOther) return true;
    if (!EqualIgnoringAsciiCase(name, wanted_)) return true;
    struct stat st {};
    if (fstatat(dirFd_, name, &st, type == EntryType::kFile ? AT_SYMLINK_NOFOLLOW : 0) != 0 ||
        !S_ISREG(st.st_mode)) {
      return true;
    }
    found = name;
    return false;
  }

  std::string found;

 private:
  int dirFd_;
  std::string_view wanted_;
};

}  // namespace

FileResult OpenExistingFile(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  const std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  const std::string_view wanted =
      cut == std::string::npos ? std::string_view(path) : std::string_view(path).substr(cut + 1);

  const Descriptor dirFd(open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() < 0) {
    const int error = Failed();
    if (error == -EACCES) return OpenExactName(path, wanted);
    return Failure(error == -ENOENT ? -ENOTDIR : error);
  }
  Search search(dirFd.get(), wanted);
  if (const int error = ReadEntries(dirFd.get(), false, search); error != 0) return Failure(error);
  if (search.found.empty()) return FileResult::Failure(kFileNotFound);
  return OpenEntry(dirFd.get(), search.found.c_str(), dir + search.found);
}

}  // namespace veskar::posix
