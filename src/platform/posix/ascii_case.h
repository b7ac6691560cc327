// Names compared as the MS-DOS file system compares them: ASCII letters without regard to case,
// every other byte as it is.
#pragma once

#include <string_view>

namespace veskar::posix {

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace veskar::posix
