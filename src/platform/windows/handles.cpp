/*
 * Reads the last error, leaves access times alone and caps request sizes for code using Win32
 * handles.
 */
#include "platform/windows/handles.h"

#include <algorithm>

#include "platform/windows/win32_error.h"

namespace veskar::windows {

DosError LastError(FileOp op) {
  return DosErrorFromWin32(GetLastError(), op);
}

void KeepAccessTime(HANDLE handle) {
  FILETIME leaveAlone;
  leaveAlone.dwLowDateTime = 0xFFFFFFFF;
  leaveAlone.dwHighDateTime = 0xFFFFFFFF;
  SetFileTime(handle, nullptr, &leaveAlone, nullptr);
}

DWORD Chunk(std::size_t size) {
  // Capped before the cast, or a size of 4 GiB would become 0.
  return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

}  // namespace veskar::windows
