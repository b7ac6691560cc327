// What every use of a Win32 handle shares: its error, its closing, the size of one request.
#pragma once

#include <cstddef>

#include "platform/dos_error.h"
#include "platform/windows/win32.h"

namespace veskar::windows {

// The error of the call that just failed, as an MS-DOS error number for `op`.
DosError LastError(FileOp op);

// A handle that is closed however the function that holds it ends.
class HandleHold {
 public:
  explicit HandleHold(HANDLE handle) : handle_(handle) {}
  ~HandleHold() { CloseHandle(handle_); }
  HandleHold(const HandleHold&) = delete;
  HandleHold& operator=(const HandleHold&) = delete;

 private:
  HANDLE handle_;
};

// Keeps the reads and writes through `handle` from setting the file's access time: a time of
// all ones asks Windows to leave it alone for this handle. Called right after the open.
void KeepAccessTime(HANDLE handle);

// One request moves at most this much; callers go on with the rest.
DWORD Chunk(std::size_t size);

}  // namespace veskar::windows
