/*
 * Decides which listed entries a walk enters and opens them by handle. A null handle has two
 * meanings, told apart by the error: kNoError lets the walk pass over the entry, another value
 * reports a failure.
 */
#include "platform/windows/subdirectories.h"

#include <winternl.h>

#include <string>

#include "platform/windows/relative_open.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"

namespace veskar::windows {

bool IsWalkedDirectory(DWORD attributes, std::wstring_view name) {
  constexpr DWORD kLeftOut =
      FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  // The empty test must come before name[0]; the dot test also drops the "." and ".." entries.
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & kLeftOut) == 0 &&
         !name.empty() && name[0] != L'.';
}

HANDLE OpenSubdirectoryHandle(HANDLE dir, std::string_view name, DosError& error) {
  error = kNoError;
  std::wstring entry = Widen(name);
  // A name of this directory only: no path, no stream.
  if (entry.empty() || entry.size() > 255 || entry.find_first_of(L"\\/:") != entry.npos) {
    return nullptr;
  }
  HANDLE handle = nullptr;
  // FILE_SYNCHRONOUS_IO_NONALERT requires SYNCHRONIZE in the access mask. FILE_OPEN_REPARSE_POINT
  // keeps an entry replaced by a link since the listing from being followed.
  const NTSTATUS status = OpenInDirectory(
      dir, entry, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
      FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, handle);
  if (NT_SUCCESS(status)) return handle;
  const ULONG code = RtlNtStatusToDosError(status);
  // Gone, or no directory now: nothing to walk.
  if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND && code != ERROR_DIRECTORY) {
    error = DosErrorFromWin32(code, FileOp::kRead);
  }
  return nullptr;
}

std::size_t HeldDirectoryLimit() {
  return static_cast<std::size_t>(1) << 24;
}

}  // namespace veskar::windows
