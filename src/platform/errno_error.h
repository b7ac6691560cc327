// errno values as the MS-DOS error numbers the reports show. Only the C library's <cerrno>
// names, so every build can test the table (Windows has them too).
#pragma once

#include "platform/dos_error.h"

namespace veskar {

// 0 is no error; each fault with an MS-DOS meaning maps to its number, a full disk and an I/O
// fault by what `op` was doing, and every other errno to 162 (general failure).
DosError DosErrorFromErrno(int e, FileOp op);

}  // namespace veskar
