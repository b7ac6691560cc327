/*
 * Turns a directory argument into an absolute path, opens it and passes the handle on to be held,
 * along with whether the directory is on a network volume. The path is made first, because both
 * the open and the network test work from it. The attribute check runs on the open handle, not on
 * the name, and a failure at any step gives null with the error set.
 */
#include "platform/windows/directory_argument.h"

#include <algorithm>

#include "platform/windows/handles.h"
#include "platform/windows/held_directory.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"

namespace veskar::windows {
namespace {

// Whether a directory is on a network volume, whose write errors may show only when the data
// is flushed. When that cannot be told, it counts as one: flushing is the safe side.
bool IsOnNetwork(HANDLE dir, const std::wstring& apiDir) {
  FILE_REMOTE_PROTOCOL_INFO protocol;
  // Succeeds only for a handle opened over a remote protocol; a failure settles nothing, so the
  // path and then the drive type are asked.
  if (GetFileInformationByHandleEx(dir, FileRemoteProtocolInfo, &protocol, sizeof protocol)) {
    return true;
  }
  if (apiDir.rfind(L"\\\\?\\UNC\\", 0) == 0) return true;
  std::wstring root(apiDir.size() + 1, L'\0');
  if (!GetVolumePathNameW(apiDir.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    return true;
  }
  return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

}  // namespace

bool DirectoryForApi(std::string_view dir, std::wstring& apiDir) {
  std::wstring path = Widen(dir);
  if (path.rfind(L"\\\\?\\", 0) != 0) {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (path.empty()) path = L".";
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring full(needed, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // The first call counts the terminator, the second does not: "C:\a" gives 5, then 4. A second
    // count of 5 or more means the buffer was too small.
    if (n == 0 || n >= needed) return false;
    full.resize(n);
    if (full.rfind(L"\\\\.\\", 0) == 0) {
      path = full;  // the device namespace stays as it is
    } else if (full.rfind(L"\\\\", 0) == 0) {
      // "\\server\share" drops its two leading backslashes and becomes "\\?\UNC\server\share".
      path = L"\\\\?\\UNC\\" + full.substr(2);
    } else {
      path = L"\\\\?\\" + full;
    }
  }
  if (path.back() != L'\\') path += L'\\';
  apiDir = std::move(path);
  return true;
}

std::unique_ptr<Directory> OpenHeldDirectory(const std::string& dir, DosError& error) {
  std::wstring apiDir;
  if (!DirectoryForApi(dir, apiDir)) {
    error = LastError(FileOp::kRead);
    return nullptr;
  }
  // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS, but the flag admits plain
  // files too, hence the attribute check below.
  const HANDLE handle = CreateFileW(
      apiDir.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = LastError(FileOp::kRead);
    return nullptr;
  }
  auto held = HoldDirectory(handle, IsOnNetwork(handle, apiDir));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = kPathNotFound;
    return nullptr;
  }
  error = kNoError;
  return held;
}

}  // namespace veskar::windows
