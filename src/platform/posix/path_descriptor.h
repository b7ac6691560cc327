// Descriptors that name a file without opening it: Linux's O_PATH. Looking at a device or a FIFO
// through one has no effect on it. Where the system has none, a plain read-only open has to do.
#pragma once

#include <fcntl.h>

namespace veskar::posix {

#ifdef O_PATH
inline constexpr bool kHasPathDescriptors = true;
inline constexpr int kPathOnly = O_PATH;
#else
inline constexpr bool kHasPathDescriptors = false;
inline constexpr int kPathOnly = O_RDONLY | O_NONBLOCK | O_NOCTTY;
#endif

}  // namespace veskar::posix
