// A FileStamp unpacked, its date text (year less 1900, month, day) and the key that orders days.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_stamp.h"

namespace veskar {

// (year - 1900) * 10000 + month * 100 + day: a later day gives a larger key.
using DateKey = std::int32_t;

// Takes the fields as they stand, unvalidated: the stamp 0 is year 1980, month 0, day 0.
DateParts UnpackStamp(FileStamp stamp);

DateKey ComputeDateKey(const DateParts& parts);

// "99-08-15" for 15 August 1999 with "-"; "100-01-05" for 5 January 2000. Month and day have at
// least two digits. The separator is zero or one character.
std::string FormatDateText(FileStamp stamp, std::string_view separator);

}  // namespace veskar
