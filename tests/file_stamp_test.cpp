/*
 * Checks that PackStamp turns a local time into a packed date and time, dropping odd seconds and
 * clamping years outside 1980 to 2107 to the first or last stamp.
 */
#include "platform/file_stamp.h"

#include <gtest/gtest.h>

namespace veskar {
namespace {

struct PackCase {
  DateParts time;
  FileStamp stamp;
};

TEST(PackStamp, PacksLocalTimeInTwoSecondSteps) {
  // The high 16 bits hold years since 1980 (1999 gives 19), month and day; the low 16 hold hour,
  // minute and halved seconds, so 58 and 59 both give 29.
  const PackCase cases[] = {
      {{1999, 8, 15, 14, 30, 59},
       (((19u << 9) | (8u << 5) | 15u) << 16) | (14u << 11) | (30u << 5) | 29u},
      {{1999, 8, 15, 14, 30, 58},
       (((19u << 9) | (8u << 5) | 15u) << 16) | (14u << 11) | (30u << 5) | 29u},
      {{1980, 1, 1, 0, 0, 1}, kFirstStamp},
      {{2107, 12, 31, 23, 59, 59}, kLastStamp},
      {{2107, 12, 31, 23, 59, 60}, kLastStamp},  // a leap second stays in its minute
      {{1979, 12, 31, 23, 59, 59}, kFirstStamp},
      {{1601, 1, 1, 0, 0, 0}, kFirstStamp},
      {{2108, 1, 1, 0, 0, 0}, kLastStamp},
      {{30000, 1, 1, 0, 0, 0}, kLastStamp},
  };
  for (const PackCase& c : cases) {
    EXPECT_EQ(PackStamp(c.time), c.stamp)
        << c.time.year << "-" << c.time.month << "-" << c.time.day;
  }
}

}  // namespace
}  // namespace veskar
