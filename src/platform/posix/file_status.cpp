/*
 * Turns a file's stat data into the host's own types without touching the file; only the stamp
 * depends on more than its argument, namely the local time zone.
 */
#include "platform/posix/file_status.h"

#include <cstdint>

namespace veskar::posix {

HostTime HostTimeOf(const struct timespec& time) {
  return HostTime{time.tv_sec, static_cast<std::int32_t>(time.tv_nsec)};
}

FileStamp StampOf(const struct timespec& mtime) {
  struct tm tm {};
  const time_t seconds = mtime.tv_sec;
  // A year too large for an int makes the conversion fail, so the sign of the seconds picks the
  // end to clamp to.
  if (localtime_r(&seconds, &tm) == nullptr) return seconds < 0 ? kFirstStamp : kLastStamp;
  // The year is clamped as tm_year, before 1900 is added: from the year 2^31 on, the sum
  // would overflow an int.
  if (tm.tm_year < 1980 - 1900) return kFirstStamp;
  if (tm.tm_year > 2107 - 1900) return kLastStamp;
  const auto field = [](int value) { return static_cast<std::uint16_t>(value); };
  // tm_year counts from 1900 and tm_mon from 0: 124 and 2 become 2024 and 3.
  return PackStamp(DateParts{field(tm.tm_year + 1900), field(tm.tm_mon + 1), field(tm.tm_mday),
                             field(tm.tm_hour), field(tm.tm_min), field(tm.tm_sec)});
}

FileIdentity IdentityOf(const struct stat& st) {
  // Inode numbers repeat across devices, so the device is part of the identity.
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), 0,
                      static_cast<std::uint64_t>(st.st_ino)};
}

bool IsReadOnly(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace veskar::posix
