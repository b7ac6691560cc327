// The description's open (Directory::OpenDescription): through the listing's handle on it, so
// that the file opened is the one the survey dated, and for an append this run's alone to write
// until it closes the file.
#include "platform/windows/win32.h"

namespace veskar::windows {
namespace {

// Whether `handle` has the file `identity` open, and it is a plain file on a disk with one name
// (a hard link would carry the text into every other name of it) that may be written; else the
// error of what it is instead. Windows refuses to write a read-only file with 5, but wine running
// as root lets the open through: the attribute is checked here for both. The entry opened as
// itself, no link followed, with neither the directory nor the device attribute, is a file on a
// disk; no GetFileType here, as wine reads the file to answer it and so sets its access time.
DosError CheckTheFile(HANDLE handle, const FileIdentity& identity, IdKind kind) {
  const Result<FileFacts> facts = FactsOf(handle, kind);
  if (!facts.ok()) return facts.error();
  const DWORD attributes = facts->info.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kReparsePointFile;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kDirectoryFile;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return kDeviceFile;
  if (facts->identity != identity) return kReplacedFile;
  if (facts->info.nNumberOfLinks != 1) return kHardLinkedFile;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return kReadOnlyFile;
  return kNoError;
}

// Whether the open file `file` is still of one name, and the entry `name` of `dir` names it:
// removed after the survey it has none (where Windows lets a removed file's name go at once),
// and another file may have the entry.
DosError CheckTheEntry(HANDLE dir, std::wstring& name, HANDLE file, const FileIdentity& identity,
                       IdKind kind) {
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    return LastError(FileOp::kOther);
  }
  if (standard.DeletePending) return kRemovedFile;
  if (standard.NumberOfLinks != 1) return kHardLinkedFile;
  const Result<UniqueHandle> named =
      OpenAttributesOnly(dir, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, Through::kItself);
  if (!named.ok()) return named.error();
  return CheckTheFile(named->get(), identity, kind);
}

// Keeps the reads and writes through `handle` from setting the file's access time: a time of
// all ones asks Windows to leave it alone for this handle. Called right after the open.
void KeepAccessTime(HANDLE handle) {
  FILETIME leaveAlone;
  leaveAlone.dwLowDateTime = 0xFFFFFFFF;
  leaveAlone.dwHighDateTime = 0xFFFFFFFF;
  SetFileTime(handle, nullptr, &leaveAlone, nullptr);
}

}  // namespace

// Through the listing's handle, or where it kept none through an attributes-only open by the
// name now. The entry must still name that file, a plain writable one of one name: anything else
// is kAccessDenied with what it is instead, no entry of the name kFileNotFound. Others may read
// the file meanwhile, but none may write, rename or remove it until it is closed; one that has it
// open for writing already (or that lets nobody write) makes it kSharingViolation
// (kKeptFromWriting). For --once the same handle also
// reads the file's end; for a run that writes nothing it is opened to read alone, and nobody is
// kept out.
Result<std::unique_ptr<OpenFile>> OpenDescriptionIn(HANDLE dir, IdKind kind, bool onNetwork,
                                                    const Entry& entry, DescriptionAccess access) {
  using Outcome = Result<std::unique_ptr<OpenFile>>;
  std::wstring name = Widen(entry.name);
  // A name of this directory only: no path, no stream.
  if (name.empty() || name.size() > 255 || name.find_first_of(L"\\/:") != name.npos ||
      name == L"." || name == L"..") {
    return Outcome::Failure(kFileNotFound);
  }
  // The entry as it is now, opened for its attributes only: nothing but the file the survey
  // dated is ever opened with data access.
  const Result<UniqueHandle> named =
      OpenAttributesOnly(dir, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, Through::kItself);
  if (!named.ok()) return Outcome::Failure(named.error());
  if (const DosError error = CheckTheFile(named->get(), entry.identity, kind)) {
    return Outcome::Failure(error);
  }

  // Opened again through the listing's handle: the file it dated, whatever the name leads to
  // now. Shared for reading only: no other program may be writing it, and while it is open none
  // may write, rename or remove it. So the end stays where the run finds it, and the file may be
  // cut back and get its time through this one handle. The handle may set the time, or it does
  // not open: a run that could not put the date back writes nothing.
  const bool writes = access != DescriptionAccess::kRead;
  const ACCESS_MASK mask =
      writes ? FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES |
                   SYNCHRONIZE | (access == DescriptionAccess::kAppendAndRead ? FILE_READ_DATA : 0)
             : FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  const HANDLE from = entry.handle != nullptr ? HandleOf(*entry.handle) : named->get();
  UniqueHandle file =
      Opened(ReOpenFile(from, mask, writes ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE,
                        FILE_FLAG_OPEN_REPARSE_POINT));
  if (!file) {
    const DosError error = LastError(writes ? FileOp::kWrite : FileOp::kRead);
    return Outcome::Failure(writes && error == kSharingViolation ? kKeptFromWriting : error);
  }
  // Checked again now that nobody can change it: wine opens again by the name the first open
  // was made under, which may lead to another file by now.
  DosError error = CheckTheFile(file.get(), entry.identity, kind);
  if (error == kNoError) error = CheckTheEntry(dir, name, file.get(), entry.identity, kind);
  if (error != kNoError) return Outcome::Failure(error);
  if (writes) KeepAccessTime(file.get());
  return MakeOpenFile(std::move(file), writes, onNetwork);
}

}  // namespace veskar::windows
