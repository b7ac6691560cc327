/*
 * Converts text between UTF-8 and UTF-16 in two calls, one to measure and one to fill, and
 * compares names independently of the locale.
 */
#include "platform/windows/wide_text.h"

#include "platform/windows/win32.h"

namespace veskar::windows {

std::wstring Widen(std::string_view text) {
  // The API fails on a length of zero, so empty text returns early.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // With flags 0, malformed bytes become U+FFFD instead of failing the call.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  // 'Q' becomes 81 - 65 + 97 = 113, 'q'; letters beyond ASCII must match exactly.
  const auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace veskar::windows
