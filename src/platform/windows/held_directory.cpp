#include "platform/windows/held_directory.h"

#include <memory>
#include <string>

#include "platform/file_time.h"
#include "platform/windows/description_open.h"
#include "platform/windows/entry_kind.h"
#include "platform/windows/entry_look.h"
#include "platform/windows/filetime_stamp.h"
#include "platform/windows/handles.h"
#include "platform/windows/ownership.h"
#include "platform/windows/subdirectories.h"
#include "platform/windows/turns.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"

namespace veskar::windows {
namespace {

// The reparse tag of a listed entry: FileIdExtdDirectoryInfo names it, FileIdBothDirectoryInfo
// gives it in the place of the size of the extended attributes.
std::uint32_t ReparseTagOf(const FILE_ID_EXTD_DIR_INFO& entry) {
  return entry.ReparsePointTag;
}
std::uint32_t ReparseTagOf(const FILE_ID_BOTH_DIR_INFO& entry) {
  return entry.EaSize;
}

FILETIME FileTimeOf(const LARGE_INTEGER& time) {
  FILETIME written;
  written.dwLowDateTime = time.LowPart;
  written.dwHighDateTime = static_cast<DWORD>(time.HighPart);
  return written;
}

// The stamp, time and identity of the file `handle` has open, in `kind`.
bool DateOf(HANDLE handle, IdKind kind, FoundFile& file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!IdentityOfOpen(handle, kind, file.identity, info)) return false;
  file.stamp = StampOf(info.ftLastWriteTime);
  file.modified = HostTimeFromTicks(Ticks(info.ftLastWriteTime));
  return true;
}

// The identity of the directory `handle` has open, for its turns.
FileIdentity DirectoryIdentity(HANDLE handle) {
  FileIdentity identity;
  BY_HANDLE_FILE_INFORMATION info;
  IdentityOfOpen(handle, IdKind::k64, identity, info);
  return identity;
}

// The look of the search: attributes and, where the access list allows, the owner.
constexpr ACCESS_MASK kLook = FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;

// A listing buffer: entries are 8-byte aligned, a batch fills up to 64 KiB.
constexpr std::size_t kListingWords = 8192;

class WindowsDirectory final : public Directory {
 public:
  // `kind`: the kind of file ID to try first, the one its directory's listing gave.
  WindowsDirectory(HANDLE handle, bool onNetwork, IdKind kind)
      : handle_(handle), onNetwork_(onNetwork), turns_(DirectoryIdentity(handle)), kind_(kind) {}
  ~WindowsDirectory() override { CloseHandle(handle_); }
  WindowsDirectory(const WindowsDirectory&) = delete;
  WindowsDirectory& operator=(const WindowsDirectory&) = delete;

  // Lists the held handle itself, in the directory's order, long names only, while it has a
  // shared turn.
  DosError ForEachOrdinaryFile(FileVisitor& visitor) override {
    turns_.TakeShared();
    owners_ = Owners{};
    const DosError error = ListAll(visitor, true);
    turns_.EndShared();
    return error;
  }

  DosError ForEachSubdirectory(FileVisitor& visitor) override { return ListAll(visitor, false); }

  FileIdentity Identity() const override {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    IdentityOfOpen(handle_, kind_, identity, info);
    return identity;
  }

  std::unique_ptr<Directory> OpenSubdirectory(std::string_view name, const FileIdentity& identity,
                                              DosError& error) override {
    const HANDLE handle = OpenSubdirectoryHandle(handle_, name, error);
    if (handle == nullptr) return nullptr;
    auto sub = std::make_unique<WindowsDirectory>(handle, onNetwork_, kind_);
    // Still the directory listed, and still no reparse point: otherwise nothing to walk.
    FileIdentity now;
    BY_HANDLE_FILE_INFORMATION info;
    if (!IdentityOfOpen(handle, kind_, now, info)) {
      error = LastError(FileOp::kRead);
      return nullptr;
    }
    if (now != identity || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return nullptr;
    }
    return sub;
  }

  // A handle gives no way to its directory's own handle; a walk holds every directory on its way
  // (HeldDirectoryLimit), so it never needs one.
  std::unique_ptr<Directory> OpenParent(const FileIdentity&, DosError& error) override {
    error = kNoError;
    return nullptr;
  }

  void TakeAppendTurn() override { turns_.TakeExclusive(); }
  void EndAppendTurn() override { turns_.EndExclusive(); }

  std::unique_ptr<OpenFile> OpenForAppend(std::string_view name, const FileIdentity& identity,
                                          HeldEntry* held, DosError& error) override {
    return OpenDescription(name, identity, held, DescriptionAccess::kAppend, error);
  }

  std::unique_ptr<OpenFile> OpenDescription(std::string_view name, const FileIdentity& identity,
                                            HeldEntry* held, DescriptionAccess access,
                                            DosError& error) override {
    const auto* look = dynamic_cast<const HeldLook*>(held);
    return windows::OpenDescription(handle_, name, identity,
                                    look != nullptr ? look->handle() : nullptr, kind_, access,
                                    onNetwork_, error);
  }

 private:
  // Lists in the kind of file ID tried first, or in the other where the system lists none so.
  DosError ListAll(FileVisitor& visitor, bool files) {
    bool listed = false;
    if (kind_ == IdKind::k128) {
      const DosError error = List<FILE_ID_EXTD_DIR_INFO>(
          FileIdExtdDirectoryRestartInfo, FileIdExtdDirectoryInfo, visitor, files, listed);
      if (listed) return error;
      kind_ = IdKind::k64;
    }
    return List<FILE_ID_BOTH_DIR_INFO>(FileIdBothDirectoryRestartInfo, FileIdBothDirectoryInfo,
                                       visitor, files, listed);
  }

  // What a search learns of the directory's owner and who may write to it, asked once each and
  // only when an entry needs it.
  struct Owners {
    bool ownerAsked = false;
    Sid owner;
    bool privacyAsked = false;
    bool onlyRootOrUserMayWrite = false;
  };

  // The directory itself opened again to read its security descriptor; null where the access
  // list does not let the run read it.
  HANDLE DescriptorHandle() const {
    const HANDLE handle =
        ReOpenFile(handle_, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   FILE_FLAG_BACKUP_SEMANTICS);
    return handle != INVALID_HANDLE_VALUE ? handle : nullptr;
  }

  const Sid& DirectoryOwner() {
    if (!owners_.ownerAsked) {
      owners_.ownerAsked = true;
      if (const HANDLE handle = DescriptorHandle()) {
        OwnerOf(handle, owners_.owner);
        CloseHandle(handle);
      }
    }
    return owners_.owner;
  }

  bool OnlyRootOrUserMayWrite() {
    if (!owners_.privacyAsked) {
      owners_.privacyAsked = true;
      if (const HANDLE handle = DescriptorHandle()) {
        owners_.onlyRootOrUserMayWrite = OnlyRootOrRunningUserMayWrite(handle);
        CloseHandle(handle);
      }
    }
    return owners_.onlyRootOrUserMayWrite;
  }

  // A look at the entry `name` as itself, with its owner where that may be read.
  HANDLE Look(std::wstring& name) const {
    DosError error = kNoError;
    HANDLE look = LookAt(handle_, name, kLook, Through::kItself, error);
    if (look == nullptr && error == kAccessDenied) {
      look = LookAt(handle_, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, Through::kItself, error);
    }
    return look;
  }

  // The link rule among the files: a link is looked through only where no other user could have
  // put it, when it belongs to the running user or the system's own accounts and nobody else may
  // put names into the directory. Then `file` gets the stamp and identity of the file it leads
  // to, when that is a file. False for any other link, which is then no ordinary file at all.
  bool LookThroughLink(std::wstring& name, HANDLE link, FoundFile& file) {
    Sid owner;
    if (link == nullptr || !OwnerOf(link, owner) || !IsRootOrRunningUser(owner) ||
        !OnlyRootOrUserMayWrite()) {
      return false;
    }
    DosError error = kNoError;
    const HANDLE target =
        LookAt(handle_, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, Through::kLink, error);
    if (target == nullptr) return false;
    const HandleHold hold(target);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(target, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
      return false;
    }
    file.viaLink = true;
    return DateOf(target, kind_, file);
  }

  // What the visitor is told of one listed entry, with the search's hold on it where it asks
  // for one: the stamp and identity then come from the look it holds, so that the file dated is
  // the file held. False for an entry that is no ordinary file after all.
  bool Found(std::wstring& name, EntryKind kind, bool holds, FoundFile& file) {
    const bool link = kind == EntryKind::kLink;
    const HANDLE look = link || holds ? Look(name) : nullptr;
    std::unique_ptr<HeldLook> kept(look != nullptr ? new HeldLook(look) : nullptr);
    if (link && !LookThroughLink(name, look, file)) return false;
    if (!holds || kept == nullptr) return true;
    if (!link) DateOf(look, kind_, file);
    Sid owner;
    file.ownerTrusted =
        OwnerOf(look, owner) && (IsRunningUser(owner) || (owner == DirectoryOwner()));
    file.held = std::move(kept);
    return true;
  }

  // Visits the ordinary files (when `files`) and the subdirectories the visitor wants of one
  // listing of `Entry`s. `listed` tells whether the system answered the first request at all;
  // if not, nothing was visited.
  template <class Entry>
  DosError List(FILE_INFO_BY_HANDLE_CLASS restart, FILE_INFO_BY_HANDLE_CLASS next,
                FileVisitor& visitor, bool files, bool& listed) {
    FileIdentity self;
    BY_HANDLE_FILE_INFORMATION info;
    listed = false;
    if (!IdentityOfOpen(handle_, kind_, self, info)) return LastError(FileOp::kRead);
    const auto buffer = std::make_unique<std::uint64_t[]>(kListingWords);
    constexpr DWORD kBytes = kListingWords * sizeof(std::uint64_t);
    std::string name;
    std::wstring wideName;
    for (bool first = true;; first = false) {
      if (!GetFileInformationByHandleEx(handle_, first ? restart : next, buffer.get(), kBytes)) {
        const DWORD e = GetLastError();
        // The end, or nothing at all: a drive root without entries has none.
        if (e == ERROR_NO_MORE_FILES || e == ERROR_FILE_NOT_FOUND) {
          listed = true;
          return kNoError;
        }
        listed = !first;
        return DosErrorFromWin32(e, FileOp::kRead);
      }
      listed = true;
      const char* at = reinterpret_cast<const char*>(buffer.get());
      for (;;) {
        const Entry& entry = *reinterpret_cast<const Entry*>(at);
        const std::wstring_view chars(entry.FileName, entry.FileNameLength / sizeof(wchar_t));
        const EntryKind kind =
            files ? KindOfEntry(entry.FileAttributes, ReparseTagOf(entry)) : EntryKind::kLeftOut;
        if (kind == EntryKind::kLeftOut && IsWalkedDirectory(entry.FileAttributes, chars)) {
          name = Narrow(chars);
          if (visitor.WantsDirectory(name)) {
            visitor.VisitDirectory(FoundDirectory{name, IdentityOf(self.volume, entry.FileId)});
          }
        } else if (kind != EntryKind::kLeftOut) {
          name = Narrow(chars);
          const FILETIME written = FileTimeOf(entry.LastWriteTime);
          FoundFile file{name, StampOf(written), HostTimeFromTicks(Ticks(written)),
                         IdentityOf(self.volume, entry.FileId)};
          const bool holds = visitor.HoldsEntry(name);
          if (kind == EntryKind::kLink || holds) wideName.assign(chars);
          if (Found(wideName, kind, holds, file)) visitor.Visit(file);
        }
        if (entry.NextEntryOffset == 0) break;
        at += entry.NextEntryOffset;
      }
    }
  }

  HANDLE handle_;
  bool onNetwork_;
  Turns turns_;
  IdKind kind_;
  Owners owners_;
};

}  // namespace

std::unique_ptr<Directory> HoldDirectory(HANDLE handle, bool onNetwork) {
  return std::make_unique<WindowsDirectory>(handle, onNetwork, IdKind::k128);
}

}  // namespace veskar::windows
