/*
 * Checks conversion between 100 ns ticks counted from 1601 and host time in seconds and
 * nanoseconds from 1970: exact pairs both ways, then uneven host times to ticks, then times that
 * no tick count can hold.
 */
#include "platform/file_time.h"

#include <gtest/gtest.h>

namespace veskar {
namespace {

struct TickCase {
  std::uint64_t ticks;
  HostTime time;
};

TEST(FileTime, TicksAndHostTimeConvertExactlyBothWays) {
  // Before 1970 the seconds are floored and the nanoseconds stay positive: one tick before the
  // epoch is -1 s + 999999900 ns.
  const TickCase cases[] = {
      {static_cast<std::uint64_t>(kUnixEpochTicks), {0, 0}},
      {static_cast<std::uint64_t>(kUnixEpochTicks) + 1, {0, 100}},
      {static_cast<std::uint64_t>(kUnixEpochTicks) - 1, {-1, 999'999'900}},
      {0, {-11'644'473'600, 0}},                                // 1601-01-01, the first tick
      {119'600'064'000'000'000, {315'532'800, 0}},              // 1980-01-01
      {125'785'990'001'234'567, {934'125'400, 123'456'700}},    // 1999-08-08 15:16:40.1234567
      {144'379'187'999'999'999, {2'793'445'199, 999'999'900}},  // 2058-07-09 12:59:59.9999999
  };
  for (const TickCase& c : cases) {
    EXPECT_EQ(HostTimeFromTicks(c.ticks), c.time) << c.ticks;
    std::uint64_t back = 0;
    ASSERT_TRUE(TicksFromHostTime(c.time, back)) << c.ticks;
    EXPECT_EQ(back, c.ticks);
  }
}

TEST(FileTime, NanosecondsAreFlooredToTheTickAndOddValuesNormalised) {
  std::uint64_t ticks = 0;
  ASSERT_TRUE(TicksFromHostTime({0, 199}, ticks));
  EXPECT_EQ(ticks, static_cast<std::uint64_t>(kUnixEpochTicks) + 1);
  ASSERT_TRUE(TicksFromHostTime({5, -100}, ticks));  // the same as 4 s + 999999900 ns
  EXPECT_EQ(ticks, static_cast<std::uint64_t>(kUnixEpochTicks) + 5 * kTicksPerSecond - 1);
  // The surplus second carries over: 100 ns after the epoch, one tick.
  ASSERT_TRUE(TicksFromHostTime({-1, 1'000'000'100}, ticks));
  EXPECT_EQ(ticks, static_cast<std::uint64_t>(kUnixEpochTicks) + 1);
}

TEST(FileTime, TimesWithoutATickCountAreRefused) {
  // Still 7 at the end, it shows that a refusal leaves the output untouched.
  std::uint64_t ticks = 7;
  EXPECT_FALSE(TicksFromHostTime({-11'644'473'601, 0}, ticks));  // before 1601
  // At ten million ticks a second this overflows 64 bits.
  EXPECT_FALSE(TicksFromHostTime({INT64_MAX / 2, 0}, ticks));
  EXPECT_EQ(ticks, 7u);
}

}  // namespace
}  // namespace veskar
