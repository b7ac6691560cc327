// Texts are UTF-8 inside the program and become UTF-16 only at the API boundary.
#pragma once

#include <string>
#include <string_view>

namespace veskar::windows {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// Whether two names are the same with the letters A to Z taken as a to z.
bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b);

}  // namespace veskar::windows
