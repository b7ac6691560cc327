/*
 * Opens a directory's entry relative to the directory's handle, and reduces a volume and file ID
 * to a FileIdentity. The two ID kinds take the volume serial from different calls, 32 bits wide
 * for 64-bit IDs and 64 bits wide for 128-bit ones, so identities compare reliably only within one
 * kind.
 */
#include "platform/windows/entry_look.h"

#include <winternl.h>

#include <cstring>

#include "platform/windows/relative_open.h"
#include "platform/windows/win32_error.h"

namespace veskar::windows {

HANDLE LookAt(HANDLE dir, std::wstring& name, ACCESS_MASK access, Through through,
              DosError& error) {
  // Without this flag the open follows a reparse point to its target.
  const ULONG asItself = through == Through::kItself ? FILE_OPEN_REPARSE_POINT : 0;
  HANDLE handle = nullptr;
  const NTSTATUS status = OpenInDirectory(
      dir, name, access, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
      FILE_NON_DIRECTORY_FILE | asItself | FILE_SYNCHRONOUS_IO_NONALERT, handle);
  if (!NT_SUCCESS(status)) {
    error = DosErrorFromWin32(RtlNtStatusToDosError(status), FileOp::kWrite);
    return nullptr;
  }
  return handle;
}

FileIdentity IdentityOf(std::uint64_t volume, const FILE_ID_128& id) {
  FileIdentity identity;
  identity.volume = volume;
  // The first eight bytes become the low half, the next eight the high half.
  std::memcpy(&identity.fileLow, id.Identifier, sizeof identity.fileLow);
  std::memcpy(&identity.fileHigh, id.Identifier + sizeof identity.fileLow,
              sizeof identity.fileHigh);
  return identity;
}

FileIdentity IdentityOf(std::uint64_t volume, const LARGE_INTEGER& id) {
  return FileIdentity{volume, 0, static_cast<std::uint64_t>(id.QuadPart)};
}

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
  // If this fails, `info` is already filled but `identity` keeps its old value.
  if (!GetFileInformationByHandleEx(handle, FileIdInfo, &full, sizeof full)) return false;
  identity = IdentityOf(full.VolumeSerialNumber, full.FileId);
  return true;
}

}  // namespace veskar::windows
