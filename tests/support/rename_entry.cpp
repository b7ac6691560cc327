// Renames a file or directory as a Windows program does (MoveFileExW, replacing nothing), so
// that the end-to-end tests can try a rename under Windows's sharing rules, which wine keeps
// only among Windows programs. Prints the Windows error (0 once it moved); exit code 0 when it
// moved, 1 when it did not.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const DWORD error = MoveFileExW(argv[1], argv[2], 0) ? 0 : GetLastError();
  const std::string out = std::to_string(error) + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written,
            nullptr);
  return error == 0 ? 0 : 1;
}
