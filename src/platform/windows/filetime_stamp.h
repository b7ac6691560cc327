// A FILETIME as the tick count and the MS-DOS stamp the rest of the program works with.
#pragma once

#include <cstdint>

#include "platform/file_stamp.h"
#include "platform/windows/win32.h"

namespace veskar::windows {

std::uint64_t Ticks(const FILETIME& time);

// The stamp as a FAT volume would keep the time: local time by the zone's current offset
// (FileTimeToLocalFileTime), in two-second steps, clamped to 1980 to 2107.
FileStamp StampOf(const FILETIME& utc);

}  // namespace veskar::windows
