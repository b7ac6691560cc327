#include "platform/windows/held_directory.h"

#include <winternl.h>

#include <cstring>
#include <string>

#include "platform/file_time.h"
#include "platform/windows/filetime_stamp.h"
#include "platform/windows/handles.h"
#include "platform/windows/open_file.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"

namespace veskar::windows {
namespace {

// Ordinary files are what the MS-DOS search with mask 0x20 yields: no directories, hidden or
// system files, no devices. Read-only and archive-marked files are ordinary.
bool IsOrdinary(DWORD attributes) {
  constexpr DWORD kLeftOut = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
  return (attributes & kLeftOut) == 0;
}

// Which kind of file ID a directory's listing gives: 128-bit where the system lists them
// (FileIdExtdDirectoryInfo; ReFS needs them, as its 64-bit IDs need not be unique), 64-bit
// elsewhere (FileIdBothDirectoryInfo: older systems, and wine). A file is checked against the
// listing in the same kind.
enum class IdKind { k128, k64 };

FileIdentity IdentityOf(std::uint64_t volume, const FILE_ID_128& id) {
  FileIdentity identity;
  identity.volume = volume;
  std::memcpy(&identity.fileLow, id.Identifier, sizeof identity.fileLow);
  std::memcpy(&identity.fileHigh, id.Identifier + sizeof identity.fileLow,
              sizeof identity.fileHigh);
  return identity;
}

FileIdentity IdentityOf(std::uint64_t volume, const LARGE_INTEGER& id) {
  return FileIdentity{volume, 0, static_cast<std::uint64_t>(id.QuadPart)};
}

// Which file `handle` is, in `kind`; `info` gets what GetFileInformationByHandle tells.
bool IdentityOfOpen(HANDLE handle, IdKind kind, FileIdentity& identity,
                    BY_HANDLE_FILE_INFORMATION& info) {
  if (!GetFileInformationByHandle(handle, &info)) return false;
  if (kind == IdKind::k64) {
    LARGE_INTEGER id;
    id.HighPart = static_cast<LONG>(info.nFileIndexHigh);
    id.LowPart = info.nFileIndexLow;
    identity = IdentityOf(info.dwVolumeSerialNumber, id);
    return true;
  }
  FILE_ID_INFO full;
  if (!GetFileInformationByHandleEx(handle, FileIdInfo, &full, sizeof full)) return false;
  identity = IdentityOf(full.VolumeSerialNumber, full.FileId);
  return true;
}

// Opens the entry `name` of the directory `dir` itself, not through its path. A link or any
// other reparse point is opened as itself, and a directory is refused (5).
HANDLE OpenInDirectory(HANDLE dir, std::wstring& name, ACCESS_MASK access, DosError& error) {
  UNICODE_STRING text;
  text.Buffer = name.data();
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, dir, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status = NtCreateFile(
      &handle, access, &object, &io, nullptr, 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
      FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(status)) {
    error = DosErrorFromWin32(RtlNtStatusToDosError(status), FileOp::kWrite);
    return nullptr;
  }
  return handle;
}

// A listing buffer: entries are 8-byte aligned, a batch fills up to 64 KiB.
constexpr std::size_t kListingWords = 8192;

class WindowsDirectory final : public Directory {
 public:
  WindowsDirectory(HANDLE handle, bool onNetwork) : handle_(handle), onNetwork_(onNetwork) {}
  ~WindowsDirectory() override { CloseHandle(handle_); }
  WindowsDirectory(const WindowsDirectory&) = delete;
  WindowsDirectory& operator=(const WindowsDirectory&) = delete;

  // Lists the held handle itself, in the directory's order, long names only.
  DosError ForEachOrdinaryFile(FileVisitor& visitor) override {
    bool listed = false;
    kind_ = IdKind::k128;
    const DosError error = List<FILE_ID_EXTD_DIR_INFO>(FileIdExtdDirectoryRestartInfo,
                                                       FileIdExtdDirectoryInfo, visitor, listed);
    if (listed) return error;
    kind_ = IdKind::k64;
    return List<FILE_ID_BOTH_DIR_INFO>(FileIdBothDirectoryRestartInfo, FileIdBothDirectoryInfo,
                                       visitor, listed);
  }

  // A first open reads attributes only, so that nothing but the surveyed file is ever opened
  // with data access; that file is then opened again through this handle, for appending.
  std::unique_ptr<OpenFile> OpenForAppend(std::string_view name, const FileIdentity& identity,
                                          DosError& error) override {
    std::wstring entry = Widen(name);
    // A name of this directory only: no path, no stream.
    if (entry.empty() || entry.size() > 255 || entry.find_first_of(L"\\/:") != entry.npos ||
        entry == L"." || entry == L"..") {
      error = kFileNotFound;
      return nullptr;
    }
    const HANDLE look = OpenInDirectory(handle_, entry, FILE_READ_ATTRIBUTES | SYNCHRONIZE, error);
    if (look == nullptr) return nullptr;
    const HandleHold lookHold(look);

    // The surveyed file and nothing else: the same file ID, one name, a plain file on a disk.
    // Windows refuses to write a read-only file with 5, but wine running as root lets the open
    // through: the attribute is checked here for both. The entry opened as itself, no link
    // followed, with neither the directory nor the device attribute, is a file on a disk; no
    // GetFileType here, as wine reads the file to answer it and so sets its access time.
    FileIdentity now;
    BY_HANDLE_FILE_INFORMATION info;
    if (!IdentityOfOpen(look, kind_, now, info)) {
      error = LastError(FileOp::kOther);
      return nullptr;
    }
    constexpr DWORD kRefused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE |
                               FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
    if (now != identity || info.nNumberOfLinks != 1 || (info.dwFileAttributes & kRefused) != 0) {
      error = kAccessDenied;
      return nullptr;
    }

    // Appending only: every write lands at the end as it is then, whatever else appends.
    // Others may read and append meanwhile; nobody may rename or delete it.
    const HANDLE file = ReOpenFile(
        look, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
      error = LastError(FileOp::kWrite);
      return nullptr;
    }
    KeepAccessTime(file);
    error = kNoError;
    return std::make_unique<WindowsFile>(file, true, onNetwork_);
  }

 private:
  // Visits the ordinary files of one listing of `Entry`s. `listed` tells whether the system
  // answered the first request at all; if not, nothing was visited.
  template <class Entry>
  DosError List(FILE_INFO_BY_HANDLE_CLASS restart, FILE_INFO_BY_HANDLE_CLASS next,
                FileVisitor& visitor, bool& listed) {
    FileIdentity self;
    BY_HANDLE_FILE_INFORMATION info;
    listed = false;
    if (!IdentityOfOpen(handle_, kind_, self, info)) return LastError(FileOp::kRead);
    const auto buffer = std::make_unique<std::uint64_t[]>(kListingWords);
    constexpr DWORD kBytes = kListingWords * sizeof(std::uint64_t);
    std::string name;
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
        if (IsOrdinary(entry.FileAttributes)) {
          const wchar_t* chars = entry.FileName;
          name = Narrow(std::wstring_view(chars, entry.FileNameLength / sizeof(wchar_t)));
          FILETIME written;
          written.dwLowDateTime = entry.LastWriteTime.LowPart;
          written.dwHighDateTime = static_cast<DWORD>(entry.LastWriteTime.HighPart);
          visitor.Visit(FoundFile{name, StampOf(written), HostTimeFromTicks(Ticks(written)),
                                  IdentityOf(self.volume, entry.FileId)});
        }
        if (entry.NextEntryOffset == 0) break;
        at += entry.NextEntryOffset;
      }
    }
  }

  HANDLE handle_;
  bool onNetwork_;
  IdKind kind_ = IdKind::k64;
};

}  // namespace

std::unique_ptr<Directory> HoldDirectory(HANDLE handle, bool onNetwork) {
  return std::make_unique<WindowsDirectory>(handle, onNetwork);
}

}  // namespace veskar::windows
