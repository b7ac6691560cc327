// Stamps, date texts and date keys against a restatement by bit masks and printf: the year
// field is year less 1900 with no padding, month and day have at least two digits; the key
// orders days; packing a local time and unpacking it gives the time back (seconds floored to
// the two-second step, out-of-range years clamped).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_stamp.h"
#include "survey/date_text.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_date_text: %s\n", what);
    std::abort();
  }
}

struct Day {
  unsigned year, month, day;  // year less 1900
};

Day DayOf(std::uint32_t stamp) {
  return {80 + (stamp >> 25), (stamp >> 21) & 15u, (stamp >> 16) & 31u};
}

std::string Text(std::uint32_t stamp, const std::string& separator) {
  const Day d = DayOf(stamp);
  char text[64];
  std::snprintf(text, sizeof text, "%u%s%02u%s%02u", d.year, separator.c_str(), d.month,
                separator.c_str(), d.day);
  return text;
}

bool Earlier(const Day& a, const Day& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day < b.day;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto a = input.ConsumeIntegral<std::uint32_t>();
  const auto b = input.ConsumeIntegral<std::uint32_t>();
  std::string separator = input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, 1));
  if (separator == std::string(1, '\0')) separator = "";  // printf cannot show a NUL

  Check(veskar::FormatDateText(a, separator) == Text(a, separator), "date text differs");

  const veskar::DateParts parts = veskar::UnpackStamp(a);
  const Day day = DayOf(a);
  Check(parts.year == 1900 + day.year && parts.month == day.month && parts.day == day.day &&
            parts.hour == (a >> 11 & 31u) && parts.minute == (a >> 5 & 63u) &&
            parts.second == (a & 31u) * 2,
        "unpacked fields differ");
  const veskar::DateKey keyA = veskar::ComputeDateKey(parts);
  const veskar::DateKey keyB = veskar::ComputeDateKey(veskar::UnpackStamp(b));
  Check(keyA == static_cast<veskar::DateKey>(day.year * 10000 + day.month * 100 + day.day),
        "key differs");
  Check((keyA < keyB) == Earlier(day, DayOf(b)), "keys do not order the days");

  veskar::DateParts t;
  t.year = input.ConsumeIntegralInRange(1900, 2300);
  t.month = input.ConsumeIntegralInRange(1, 12);
  t.day = input.ConsumeIntegralInRange(1, 31);
  t.hour = input.ConsumeIntegralInRange(0, 23);
  t.minute = input.ConsumeIntegralInRange(0, 59);
  t.second = input.ConsumeIntegralInRange(0, 60);
  const veskar::FileStamp packed = veskar::PackStamp(t);
  if (t.year < 1980) {
    Check(packed == veskar::kFirstStamp, "early year not clamped to 1980-01-01");
  } else if (t.year > 2107) {
    Check(packed == veskar::kLastStamp, "late year not clamped to 2107-12-31 23:59:58");
  } else {
    const veskar::DateParts back = veskar::UnpackStamp(packed);
    const int second = t.second > 59 ? 58 : t.second / 2 * 2;
    Check(back.year == t.year && back.month == t.month && back.day == t.day &&
              back.hour == t.hour && back.minute == t.minute && back.second == second,
          "packed time does not unpack to itself");
  }
  return 0;
}
