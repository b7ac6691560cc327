/*
 * Reads, writes and changes one file through a Win32 handle it owns, reporting failures as
 * DosError values. Read and Write make a single call each and may move fewer bytes than asked, so
 * the caller goes on from the count in the Transfer. Reads and non-appending writes share the
 * handle's position, which Seek sets. After Close the object has no handle left to work on.
 */
#include "platform/windows/open_file.h"

#include "platform/file_time.h"
#include "platform/windows/handles.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"

namespace veskar::windows {

WindowsFile::~WindowsFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

Transfer WindowsFile::Read(char* buffer, std::size_t size) {
  DWORD got = 0;
  if (!ReadFile(handle_, buffer, Chunk(size), &got, nullptr)) {
    const DWORD e = GetLastError();
    // The end of the file is no failure: it comes back as zero bytes without an error.
    if (e == ERROR_HANDLE_EOF) return {0, kNoError};
    return {0, DosErrorFromWin32(e, FileOp::kRead)};
  }
  return {got, kNoError};
}

Transfer WindowsFile::Write(const char* data, std::size_t size) {
  DWORD put = 0;
  // An offset of all ones writes at the end of the file as it is then.
  OVERLAPPED atTheEnd{};
  atTheEnd.Offset = atTheEnd.OffsetHigh = 0xFFFFFFFF;
  if (!WriteFile(handle_, data, Chunk(size), &put, appending_ ? &atTheEnd : nullptr)) {
    return {put, LastError(FileOp::kWrite)};
  }
  return {put, kNoError};
}

DosError WindowsFile::Size(std::uint64_t& size) {
  LARGE_INTEGER li;
  if (!GetFileSizeEx(handle_, &li)) return LastError(FileOp::kOther);
  size = static_cast<std::uint64_t>(li.QuadPart);
  return kNoError;
}

DosError WindowsFile::Seek(std::uint64_t offset) {
  LARGE_INTEGER li;
  li.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle_, li, nullptr, FILE_BEGIN)) return LastError(FileOp::kOther);
  return kNoError;
}

DosError WindowsFile::Truncate(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end)) {
    return LastError(FileOp::kWrite);
  }
  return kNoError;
}

DosError WindowsFile::SetModified(const HostTime& time) {
  std::uint64_t ticks = 0;
  if (!TicksFromHostTime(time, ticks)) return kGeneralFailure;
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  if (!SetFileTime(handle_, nullptr, nullptr, &written)) return LastError(FileOp::kWrite);
  return kNoError;
}

DosError WindowsFile::Flush() {
  // Without flushWrites_ this succeeds at once and forces nothing to the disk.
  if (flushWrites_ && !FlushFileBuffers(handle_)) return LastError(FileOp::kWrite);
  return kNoError;
}

std::string WindowsFile::ResolvedPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFinalPathNameByHandleW(handle_, path.data(), static_cast<DWORD>(path.size()), 0);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    // For a buffer too small, n includes the terminating null, so the next try fits unless the
    // path has grown meanwhile.
    path.resize(n);
  }
  // The longer prefix goes first, as the shorter one matches it too: "\\?\UNC\srv\s\f" becomes
  // "\\srv\s\f", "\\?\C:\f" becomes "C:\f".
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  return Narrow(path);
}

DosError WindowsFile::Close() {
  const HANDLE handle = handle_;
  // Cleared before the close, so that the destructor never closes the handle a second time, even
  // after a failure here.
  handle_ = INVALID_HANDLE_VALUE;
  if (!CloseHandle(handle)) return LastError(FileOp::kWrite);
  return kNoError;
}

}  // namespace veskar::windows
