// Plain numbers, built on every host so the tests run everywhere: Windows error codes
// (GetLastError, and NTSTATUS through RtlNtStatusToDosError) as the MS-DOS error numbers the
// reports show. The Windows host maps every error it meets here, and only here.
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
