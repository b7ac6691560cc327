// Windows file times (FILETIME: 100-nanosecond ticks since 1601-01-01 00:00:00 UTC) and
// HostTime, converted exactly both ways. Plain arithmetic, so every build can test it.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace veskar {

// Ticks from 1601-01-01 to 1970-01-01.
inline constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

// The time of a tick count; the nanoseconds are always a multiple of 100.
HostTime HostTimeFromTicks(std::uint64_t ticks);

// The tick count of a time, its nanoseconds floored to the 100-ns step. False when the time
// has no tick count (before 1601, or too far ahead for 63 bits).
bool TicksFromHostTime(const HostTime& time, std::uint64_t& ticks);

}  // namespace veskar
