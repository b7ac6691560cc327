// The error numbers in words, as the run's lines on standard error name them.
#pragma once

#include <string_view>

#include "platform/dos_error.h"

namespace veskar {

// "access denied" for 5, "disk full" for 101; "general failure" for a number of no known meaning.
std::string_view ErrorWords(DosError error);

}  // namespace veskar
