#include "platform/file_time.h"

#include <limits>

namespace veskar {

HostTime HostTimeFromTicks(std::uint64_t ticks) {
  // Ticks past 2^63 are no valid file time; treat them as the last one there is.
  const std::int64_t since1601 =
      ticks > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
          ? std::numeric_limits<std::int64_t>::max()
          : static_cast<std::int64_t>(ticks);
  const std::int64_t since1970 = since1601 - kUnixEpochTicks;
  std::int64_t seconds = since1970 / kTicksPerSecond;
  std::int64_t rest = since1970 % kTicksPerSecond;
  if (rest < 0) {  // floor, so that the nanoseconds stay in 0 to 999999999
    --seconds;
    rest += kTicksPerSecond;
  }
  return HostTime{seconds, static_cast<std::int32_t>(rest * 100)};
}

bool TicksFromHostTime(const HostTime& time, std::uint64_t& ticks) {
  std::int64_t seconds = time.seconds;
  std::int64_t nanoseconds = time.nanoseconds;
  // Bring odd nanosecond values into 0 to 999999999 first.
  seconds += nanoseconds / 1'000'000'000;
  nanoseconds %= 1'000'000'000;
  if (nanoseconds < 0) {
    --seconds;
    nanoseconds += 1'000'000'000;
  }
  constexpr std::int64_t kFirst = -kUnixEpochTicks / kTicksPerSecond;
  constexpr std::int64_t kLast =
      (std::numeric_limits<std::int64_t>::max() - kUnixEpochTicks) / kTicksPerSecond - 1;
  if (seconds < kFirst || seconds > kLast) return false;
  ticks =
      static_cast<std::uint64_t>(seconds * kTicksPerSecond + nanoseconds / 100 + kUnixEpochTicks);
  return true;
}

}  // namespace veskar
