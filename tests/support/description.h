// The description file most cases start from. Its time, 15 August 1999 at 14:30 UTC, gives the
// date text "99-08-15" ("990815" without a separator).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host.h"

namespace veskar::test {

// 1999-08-15 14:30:00 UTC, in seconds since 1970.
inline constexpr std::int64_t kDescSeconds = 934727400;

// The description's time with a fraction of a second that every host keeps (Windows keeps
// 100 ns steps) and a host keeping only microseconds would lose: only a time put back exactly
// compares equal.
inline constexpr HostTime kDescTime{kDescSeconds, 123456700};

// The description's bytes.
inline constexpr std::string_view kDescBytes = "desc\r\n";

}  // namespace veskar::test
