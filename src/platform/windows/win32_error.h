// Windows error codes (GetLastError) as the MS-DOS error numbers the reports show. Plain
// numbers, so every build can test the table.
#pragma once

#include <cstdint>

#include "platform/dos_error.h"

namespace veskar {

// Codes 1 to 88 are MS-DOS's own numbers and stay, except the critical errors 19 to 31, which
// become 150 to 162. The few Windows-only codes with an MS-DOS meaning map to it; every other
// code, and 0 from a call that failed, is 162 (general failure), so that a Windows number can
// never pass for one of the run-time errors 100, 101 or 150 to 162.
DosError DosErrorFromWin32(std::uint32_t code, FileOp op);

}  // namespace veskar
