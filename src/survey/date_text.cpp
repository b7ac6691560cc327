/*
 * Splits a packed stamp into calendar fields and derives a sortable day number and a date text
 * from them. FormatDateText unpacks the stamp itself, while ComputeDateKey expects fields already
 * unpacked.
 */
#include "survey/date_text.h"

namespace veskar {

DateParts UnpackStamp(FileStamp stamp) {
  // The high word holds the date: 9999 gives year 1980 + 19, month 8, day 15.
  const auto date = static_cast<std::uint16_t>(stamp >> 16);
  const auto time = static_cast<std::uint16_t>(stamp & 0xFFFF);
  DateParts parts;
  parts.year = static_cast<std::uint16_t>(1980 + (date >> 9));
  parts.month = static_cast<std::uint16_t>((date >> 5) & 0x0F);
  parts.day = static_cast<std::uint16_t>(date & 0x1F);
  parts.hour = static_cast<std::uint16_t>(time >> 11);
  parts.minute = static_cast<std::uint16_t>((time >> 5) & 0x3F);
  // Seconds are stored halved, so only even ones come back.
  parts.second = static_cast<std::uint16_t>((time & 0x1F) * 2);
  return parts;
}

DateKey ComputeDateKey(const DateParts& parts) {
  return (static_cast<DateKey>(parts.year) - 1900) * 10000 +
         static_cast<DateKey>(parts.month) * 100 + static_cast<DateKey>(parts.day);
}

namespace {

void AppendTwoDigits(std::string& out, unsigned value) {
  if (value < 10) out += '0';
  out += std::to_string(value);
}

}  // namespace

std::string FormatDateText(FileStamp stamp, std::string_view separator) {
  const DateParts parts = UnpackStamp(stamp);
  // The year needs no padding, since 1980, the earliest, already gives 80.
  std::string text = std::to_string(parts.year - 1900);
  text += separator;
  AppendTwoDigits(text, parts.month);
  text += separator;
  AppendTwoDigits(text, parts.day);
  return text;
}

}  // namespace veskar
