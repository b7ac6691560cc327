/*
 * Checks how a packed 32-bit file stamp is split into fields, written as date text and turned into
 * a number that sorts by day. Stamp builds the inputs from calendar values, while raw values such
 * as 0 and 0xFFFFFFFF reach fields that no real date has.
 */
#include "survey/date_text.h"

#include <gtest/gtest.h>

namespace veskar {
namespace {

// The date goes in the high 16 bits and the time in the low 16: 15 August 1999 is (19 << 9) | (8
// << 5) | 15 = 0x270F, so the stamp is 0x270F0000. Seconds are halved, so odd ones lose one.
// Nothing is range-checked, and the year must be 1980 to 2107. The cast precedes the shift by 16
// because dates from 2044 on would overflow a 32-bit int.
constexpr FileStamp Stamp(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0) {
  return (static_cast<FileStamp>(((year - 1980) << 9) | (month << 5) | day) << 16) |
         static_cast<FileStamp>((hour << 11) | (minute << 5) | (second / 2));
}

struct TextCase {
  FileStamp stamp;
  const char* separator;
  const char* text;
};

TEST(FormatDateText, WritesYearLess1900AndTwoDigitMonthAndDay) {
  const TextCase cases[] = {
      {Stamp(1999, 8, 15), "", "990815"},      {Stamp(1999, 8, 15), "-", "99-08-15"},
      {Stamp(1999, 8, 15), "/", "99/08/15"},   {Stamp(2000, 1, 5), "-", "100-01-05"},
      {Stamp(2107, 12, 31), "-", "207-12-31"}, {0, ".", "80.00.00"},
      {Stamp(1980, 1, 1), "", "800101"},       {Stamp(2025, 10, 9), " ", "125 10 09"},
      {Stamp(1999, 15, 31), "-", "99-15-31"},  // unvalidated month
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(FormatDateText(c.stamp, c.separator), c.text) << std::hex << c.stamp;
  }
}

TEST(FormatDateText, TimeOfDayPlaysNoPart) {
  EXPECT_EQ(FormatDateText(Stamp(1996, 3, 1, 23, 59, 58), "-"),
            FormatDateText(Stamp(1996, 3, 1), "-"));
}

TEST(UnpackStamp, TakesFieldsAsTheyStand) {
  EXPECT_EQ(UnpackStamp(Stamp(1999, 8, 15, 14, 30, 58)), (DateParts{1999, 8, 15, 14, 30, 58}));
  EXPECT_EQ(UnpackStamp(0), (DateParts{1980, 0, 0, 0, 0, 0}));
  // With all bits set, each field gives its largest value, and the five bits of seconds give 31 *
  // 2 = 62.
  EXPECT_EQ(UnpackStamp(0xFFFFFFFF), (DateParts{2107, 15, 31, 31, 63, 62}));
}

TEST(ComputeDateKey, OrdersDaysAndIgnoresTime) {
  EXPECT_EQ(ComputeDateKey(UnpackStamp(Stamp(1996, 3, 1, 23, 59, 58))), 960301);
  EXPECT_EQ(ComputeDateKey(UnpackStamp(Stamp(1996, 3, 1))), 960301);
  EXPECT_EQ(ComputeDateKey(UnpackStamp(Stamp(1999, 1, 1))), 990101);
  // The key is (year - 1900) * 10000 + month * 100 + day, so 2000 gives 1000101 and still sorts
  // after 1999.
  EXPECT_EQ(ComputeDateKey(UnpackStamp(Stamp(2000, 1, 1))), 1000101);
  EXPECT_EQ(ComputeDateKey(UnpackStamp(0)), 800000);
  EXPECT_EQ(ComputeDateKey(UnpackStamp(0xFFFFFFFF)), 2071531);
}

}  // namespace
}  // namespace veskar
