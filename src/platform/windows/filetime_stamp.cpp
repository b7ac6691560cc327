/*
 * Joins a FILETIME's halves into one tick count and packs its local time into a stamp.
 */
#include "platform/windows/filetime_stamp.h"

namespace veskar::windows {

std::uint64_t Ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FileStamp StampOf(const FILETIME& utc) {
  FILETIME local;
  SYSTEMTIME t;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) {
    // A time that does not convert is clamped by its UTC ticks: before 1980 the first stamp,
    // otherwise the last.
    constexpr std::uint64_t k1980 = 119'600'064'000'000'000;  // 1980-01-01 in ticks
    return Ticks(utc) < k1980 ? kFirstStamp : kLastStamp;
  }
  return PackStamp(DateParts{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond});
}

}  // namespace veskar::windows
