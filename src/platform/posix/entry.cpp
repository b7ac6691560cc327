// What an entry of a directory is to the host: its identity and time, the link rule, which
// entries of an area are its ordinary files and subdirectories, and an entry found without
// regard to letter case.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/ascii_case.h"
#include "platform/posix/posix.h"

namespace veskar::posix {
namespace {

bool Ours(uid_t user, uid_t owner) {
  return owner == 0 || owner == user;
}

bool OthersMayWrite(const struct stat& dir) {
  return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// An entry whose status `st` (of the entry itself, not followed) makes it an ordinary file of
// an area: a regular file, or a link to one that the link rule lets the listing follow. Any other
// link is looked at itself and never through, so whatever it leads to costs nothing and tells
// nothing. For a link, `st` gets the status of the file it leads to.
bool IsOrdinaryAreaFile(uid_t user, int dirFd, const struct stat& dir, const char* name,
                        struct stat& st, bool& viaLink) {
  viaLink = false;
  if (S_ISREG(st.st_mode)) return true;
  if (!S_ISLNK(st.st_mode) || !IsTrustedLink(user, dir, st)) return false;
  viaLink = true;
  return fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), 0,
                      static_cast<std::uint64_t>(st.st_ino)};
}

// `st_mtim` is the name Linux and POSIX.1-2008 give the modification time; a system that names it
// otherwise (macOS: `st_mtimespec`) changes this one place.
HostTime ModifiedOf(const struct stat& st) {
  return HostTime{st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
}

bool IsReadOnly(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

DosError NotRegular(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return kNoError;
  if (S_ISLNK(st.st_mode)) return kSymbolicLinkFile;
  if (S_ISDIR(st.st_mode)) return kDirectoryFile;
  if (S_ISFIFO(st.st_mode)) return kFifoFile;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return kDeviceFile;
  return kIrregularFile;
}

DosError NotTheFile(const struct stat& st, const FileIdentity& identity) {
  if (const DosError other = NotRegular(st)) return other;
  if (IdentityOf(st) != identity) return kReplacedFile;
  if (st.st_nlink != 1) return kHardLinkedFile;
  return kNoError;
}

bool IsTrustedLink(uid_t user, const struct stat& dir, const struct stat& link) {
  return Ours(user, link.st_uid) && Ours(user, dir.st_uid) &&
         (!OthersMayWrite(dir) || (dir.st_mode & S_ISVTX));
}

bool IsSteadyName(uid_t user, const struct stat& dir, const struct stat& entry) {
  return Ours(user, dir.st_uid) &&
         (!OthersMayWrite(dir) || ((dir.st_mode & S_ISVTX) && Ours(user, entry.st_uid)));
}

bool MayBeOrdinaryFile(const char* name, EntryType type) {
  return name[0] != '.' &&
         (type == EntryType::kFile || type == EntryType::kLink || type == EntryType::kUnknown);
}

AreaEntry StatAreaEntry(uid_t user, int dirFd, const struct stat& dir, const char* name,
                        EntryType type, bool directories, bool keep) {
  AreaEntry entry;
  if (name[0] == '.' || type == EntryType::kOther) return entry;
  if (type == EntryType::kDirectory) {
    // The directory's own identity, a mount's root where one is mounted on it.
    if (directories && fstatat(dirFd, name, &entry.st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(entry.st.st_mode)) {
      entry.kind = AreaEntry::kDirectory;
    }
    return entry;
  }
  // A possible file, stat'ed through a descriptor that is kept where the visitor asks for one:
  // what was dated is then the file that descriptor names, which no one can free and hand its
  // number on while it is open. A link is kept as the link, which the append refuses.
  Descriptor handle;
  if (keep && kHasPathDescriptors) {
    handle.Reset(openat(dirFd, name, kPathOnly | O_NOFOLLOW | O_CLOEXEC));
    const int error = handle.get() < 0 ? errno : 0;
    // Out of descriptors, the entry is looked at as any other: the append then finds it by name.
    if (error != 0 && error != EMFILE && error != ENFILE) return entry;  // gone since the listing
  }
  if (handle.get() >= 0 ? fstat(handle.get(), &entry.st) != 0
                        : fstatat(dirFd, name, &entry.st, AT_SYMLINK_NOFOLLOW) != 0) {
    return entry;
  }
  if (S_ISDIR(entry.st.st_mode)) {
    if (directories) entry.kind = AreaEntry::kDirectory;
    return entry;
  }
  if (!IsOrdinaryAreaFile(user, dirFd, dir, name, entry.st, entry.viaLink)) return entry;
  entry.kind = AreaEntry::kFile;
  entry.handle = handle.Release();
  return entry;
}

std::shared_ptr<const EntryHandle> HandleOn(int fd) {
  return std::make_shared<const EntryHandle>(
      fd, [](EntryHandle::Native native) { close(static_cast<int>(native)); });
}

int FindInAnyCase(int dirFd, std::string_view name, std::string& found) {
  class Finder final : public EntrySink {
   public:
    Finder(std::string_view name, std::string& found) : name_(name), found_(found) {}
    bool Take(const char* entry, EntryType) override {
      if (!EqualIgnoringAsciiCase(entry, name_)) return true;
      found_ = entry;
      seen = true;
      return false;
    }
    bool seen = false;

   private:
    std::string_view name_;
    std::string& found_;
  } finder(name, found);
  if (const int error = ReadEntries(dirFd, true, finder); error != 0) return error;
  return finder.seen ? 0 : -ENOENT;
}

}  // namespace veskar::posix
