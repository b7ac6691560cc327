#include "platform/windows/description_open.h"

#include <string>

#include "platform/windows/handles.h"
#include "platform/windows/open_file.h"
#include "platform/windows/wide_text.h"

namespace veskar::windows {
namespace {

// Whether `handle` has the file `identity` open, and it is a plain file on a disk with one name
// (a hard link would carry the text into every other name of it) that may be written. Windows
// refuses to write a read-only file with 5, but wine running as root lets the open through: the
// attribute is checked here for both. The entry opened as itself, no link followed, with neither
// the directory nor the device attribute, is a file on a disk; no GetFileType here, as wine reads
// the file to answer it and so sets its access time.
DosError CheckTheFile(HANDLE handle, const FileIdentity& identity, IdKind kind) {
  FileIdentity now;
  BY_HANDLE_FILE_INFORMATION info;
  if (!IdentityOfOpen(handle, kind, now, info)) return LastError(FileOp::kOther);
  constexpr DWORD kRefused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE |
                             FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
  if (now != identity || info.nNumberOfLinks != 1 || (info.dwFileAttributes & kRefused) != 0) {
    return kAccessDenied;
  }
  return kNoError;
}

// Whether the open file `file` is still of one name, and the entry `entry` of `dir` names it:
// removed after the search it has none (where Windows lets a removed file's name go at once),
// and another file may have the entry.
DosError CheckTheEntry(HANDLE dir, std::wstring& entry, HANDLE file, const FileIdentity& identity,
                       IdKind kind) {
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    return LastError(FileOp::kOther);
  }
  if (standard.DeletePending || standard.NumberOfLinks != 1) return kAccessDenied;
  DosError error = kNoError;
  const HANDLE named =
      LookAt(dir, entry, FILE_READ_ATTRIBUTES | SYNCHRONIZE, Through::kItself, error);
  if (named == nullptr) return error;
  const HandleHold hold(named);
  return CheckTheFile(named, identity, kind);
}

}  // namespace

std::unique_ptr<OpenFile> OpenDescription(HANDLE dir, std::string_view name,
                                          const FileIdentity& identity, HANDLE heldLook,
                                          IdKind kind, DescriptionAccess access, bool onNetwork,
                                          DosError& error) {
  std::wstring entry = Widen(name);
  // A name of this directory only: no path, no stream.
  if (entry.empty() || entry.size() > 255 || entry.find_first_of(L"\\/:") != entry.npos ||
      entry == L"." || entry == L"..") {
    error = kFileNotFound;
    return nullptr;
  }
  // The entry as it is now, looked at for its attributes only: nothing but the file the search
  // dated is ever opened with data access.
  const HANDLE named =
      LookAt(dir, entry, FILE_READ_ATTRIBUTES | SYNCHRONIZE, Through::kItself, error);
  if (named == nullptr) return nullptr;
  const HandleHold namedHold(named);
  if ((error = CheckTheFile(named, identity, kind)) != kNoError) return nullptr;

  // Opened again through the search's look: the file it dated, whatever the name leads to now.
  // Shared for reading only: no other program may be writing it, and while it is open none may
  // write, rename or remove it. So the end stays where the run finds it, and the file may be cut
  // back and get its time through this one handle.
  // The handle may set the time, or it does not open: a run that could not put the date back
  // writes nothing.
  const bool writes = access != DescriptionAccess::kRead;
  const ACCESS_MASK mask =
      writes ? FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES |
                   SYNCHRONIZE | (access == DescriptionAccess::kAppendAndRead ? FILE_READ_DATA : 0)
             : FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  const HANDLE file = ReOpenFile(heldLook != nullptr ? heldLook : named, mask,
                                 writes ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) {
    error = LastError(writes ? FileOp::kWrite : FileOp::kRead);
    return nullptr;
  }
  auto opened = std::make_unique<WindowsFile>(file, writes, onNetwork);
  // Checked again now that nobody can change it: wine opens again by the name the look was
  // opened under, which may lead to another file by now.
  if ((error = CheckTheFile(file, identity, kind)) != kNoError ||
      (error = CheckTheEntry(dir, entry, file, identity, kind)) != kNoError) {
    return nullptr;
  }
  if (writes) KeepAccessTime(file);
  error = kNoError;
  return opened;
}

}  // namespace veskar::windows
