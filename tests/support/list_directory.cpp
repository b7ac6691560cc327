// The names of a directory in the order Windows lists them (FindFirstFileW / FindNextFileW),
// one a line in UTF-8, "." and ".." left out: the end-to-end tests' view of directory order
// for a Windows program.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW((std::wstring(argv[1]) + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return 1;
  std::string out;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    char utf8[4 * MAX_PATH];
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    if (n > 0) out.append(utf8, static_cast<std::size_t>(n - 1)) += '\n';
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written,
            nullptr);
  return 0;
}
