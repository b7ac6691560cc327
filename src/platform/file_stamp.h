// The packed date and time of a file as MS-DOS keeps it: the FAT directory-entry format.
#pragma once

#include <cstdint>

namespace veskar {

// High 16 bits: date word (year-1980 in bits 15-9, month 8-5, day 4-0).
// Low 16 bits: time word (hour 15-11, minute 10-5, second/2 4-0).
using FileStamp = std::uint32_t;

// A stamp's six fields unpacked, or a broken-down local time to pack: a full year (e.g. 1999),
// month 1 to 12, day, hour, minute and second.
struct DateParts {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  bool operator==(const DateParts&) const = default;
};

// Packs a local time into a FileStamp: seconds are floored to the two-second step, and times
// before 1980 or after 2107 clamp to the first or last stamp there is.
FileStamp PackStamp(const DateParts& time);

inline constexpr FileStamp kFirstStamp =
    (0u << 25) | (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
inline constexpr FileStamp kLastStamp = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) |
                                        (59u << 5) | 29u;  // 2107-12-31 23:59:58

}  // namespace veskar
