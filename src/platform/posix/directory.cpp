// The directory a run keeps open from the survey to the append: its listing, with its
// subdirectories in the same pass, and the opens of what the listing found.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/errno_error.h"
#include "platform/posix/linux.h"
#include "platform/posix/posix.h"

namespace veskar::posix {
namespace {

// O_NONBLOCK: an entry swapped for a FIFO meanwhile must not hang the open (O_DIRECTORY refuses
// it before it is opened in any case).
constexpr int kSubdirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

class PosixDirectory final : public Directory {
 public:
  PosixDirectory(Session& session, int fd, const struct stat& st)
      : session_(session), fd_(fd), st_(st) {}

  FileIdentity Identity() const override { return IdentityOf(st_); }

  DosError List(FileVisitor& visitor) override {
    Listing listing(*this, visitor);
    const int error = ReadEntries(fd_.get(), read_, listing);
    read_ = true;
    return DosErrorFromErrno(-error, FileOp::kRead);
  }

  Result<std::unique_ptr<Directory>> OpenSubdirectory(const Entry& entry) override {
    Descriptor fd(openat(fd_.get(), entry.name.c_str(), kSubdirectoryFlags));
    if (fd.get() < 0) {
      const int error = errno;
      // Gone, or no directory now (ELOOP: a link, which O_NOFOLLOW does not follow).
      if (error == ENOENT || error == ENOTDIR || error == ELOOP) return Absent();
      // Its permissions: only a run as root passes over them.
      if (error == EACCES) return Result<std::unique_ptr<Directory>>::Failure(kNoPermission);
      return Result<std::unique_ptr<Directory>>::Failure(DosErrorFromErrno(error, FileOp::kRead));
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
      return Result<std::unique_ptr<Directory>>::Failure(DosErrorFromErrno(errno, FileOp::kRead));
    }
    if (!S_ISDIR(st.st_mode) || IdentityOf(st) != entry.identity) return Absent();
    return DirectoryOn(session_, fd.Release(), st);
  }

  Result<std::unique_ptr<OpenFile>> OpenDescription(const Entry& entry,
                                                    DescriptionAccess access) override {
    // The description's look-up in another letter case reads the directory from its start.
    read_ = true;
    return OpenDescriptionIn(session_, fd_.get(), st_, entry, access);
  }

 private:
  static Result<std::unique_ptr<Directory>> Absent() {
    return Result<std::unique_ptr<Directory>>::Absent();
  }

  // One pass over the entries, each looked at once: a file, a subdirectory or nothing.
  class Listing final : public EntrySink {
   public:
    Listing(PosixDirectory& dir, FileVisitor& visitor)
        : dir_(dir), visitor_(visitor), directories_(visitor.WantsDirectories()) {}

    bool Take(const char* name, EntryType type) override {
      const bool keep = MayBeOrdinaryFile(name, type) && visitor_.KeepsHandle(name);
      AreaEntry entry = StatAreaEntry(dir_.session_.user(), dir_.fd_.get(), dir_.st_, name, type,
                                      directories_, keep);
      switch (entry.kind) {
        case AreaEntry::kNothing:
          break;
        case AreaEntry::kDirectory:
          visitor_.VisitDirectory(FoundDirectory{name, IdentityOf(entry.st)});
          break;
        case AreaEntry::kFile: {
          const uid_t owner = entry.st.st_uid;
          visitor_.Visit(FoundFile{name, ModifiedOf(entry.st), IdentityOf(entry.st), entry.viaLink,
                                   owner == dir_.session_.user() || owner == dir_.st_.st_uid,
                                   entry.handle >= 0 ? HandleOn(entry.handle) : nullptr});
          break;
        }
      }
      return true;
    }

   private:
    PosixDirectory& dir_;
    FileVisitor& visitor_;
    bool directories_;
  };

  Session& session_;
  Descriptor fd_;
  // The directory's status as it was opened: only root or its owner can change what the link rule
  // and the owner check read of it.
  struct stat st_;
  // Whether the descriptor has been read from: a new one is at the first entry already.
  bool read_ = false;
};

}  // namespace

std::unique_ptr<Directory> DirectoryOn(Session& session, int fd, const struct stat& st) {
  return std::make_unique<PosixDirectory>(session, fd, st);
}

}  // namespace veskar::posix
