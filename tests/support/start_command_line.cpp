// Starts a Windows command line exactly as given and ends with its exit code: for the end-to-end
// tests that look at how a Windows program splits its own command line, and at what it leaves on
// the console.
//
//   start_command_line COMMAND_LINE
//   start_command_line --console CELL COLOUR COMMAND_LINE
//   start_command_line --holding write|lock FILE COMMAND_LINE
//
// With --console (CELL and COLOUR in hexadecimal), the cells from the cursor to the end of its
// line get the attribute CELL and the console's own colour becomes COLOUR before the start; after
// the end, "AFTER" is written in whatever colour the console then has. Ctrl-C is left to the
// command: this program outlives it.
//
// With --holding, FILE is held open while the command runs, as another program would hold it:
// "write" opens it for appending, sharing it with everyone (an upload still being written);
// "lock" opens it for reading and locks the bytes it has, exclusively.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

BOOL WINAPI OutliveBreaks(DWORD) {
  return TRUE;
}

bool Hex(const wchar_t* text, WORD& value) {
  wchar_t* end = nullptr;
  const unsigned long n = std::wcstoul(text, &end, 16);
  if (end == text || *end != L'\0' || n > 0xFFFF) return false;
  value = static_cast<WORD>(n);
  return true;
}

// FILE opened as --holding `how` says; INVALID_HANDLE_VALUE when it cannot be.
HANDLE Hold(const wchar_t* how, const wchar_t* file) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (std::wcscmp(how, L"write") == 0) {
    return CreateFileW(file, FILE_APPEND_DATA, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  if (std::wcscmp(how, L"lock") != 0) return INVALID_HANDLE_VALUE;
  const HANDLE held =
      CreateFileW(file, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER size;
  OVERLAPPED from{};
  if (held == INVALID_HANDLE_VALUE || !GetFileSizeEx(held, &size) ||
      !LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, size.LowPart,
                  static_cast<DWORD>(size.HighPart), &from)) {
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    return INVALID_HANDLE_VALUE;
  }
  return held;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool console = argc == 5 && std::wcscmp(argv[1], L"--console") == 0;
  const bool holding = argc == 5 && std::wcscmp(argv[1], L"--holding") == 0;
  if (argc != 2 && !console && !holding) return 120;
  const HANDLE held = holding ? Hold(argv[2], argv[3]) : nullptr;
  if (held == INVALID_HANDLE_VALUE) return 126;
  HANDLE screen = INVALID_HANDLE_VALUE;
  if (console) {
    WORD cell = 0, colour = 0;
    if (!Hex(argv[2], cell) || !Hex(argv[3], colour)) return 121;
    screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) return 122;
    DWORD filled = 0;
    const DWORD width = static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X);
    if (!FillConsoleOutputAttribute(screen, cell, width, info.dwCursorPosition, &filled) ||
        !SetConsoleTextAttribute(screen, colour)) {
      return 123;
    }
    SetConsoleCtrlHandler(OutliveBreaks, TRUE);
  }

  std::wstring commandLine = argv[argc - 1];
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &start, &process)) {
    const std::string why = "start_command_line: CreateProcessW failed with error " +
                            std::to_string(GetLastError()) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), why.data(), static_cast<DWORD>(why.size()), &written,
              nullptr);
    return 124;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 125;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (held != nullptr) CloseHandle(held);

  if (console) {
    DWORD written = 0;
    WriteConsoleW(screen, L"AFTER", 5, &written, nullptr);
  }
  return static_cast<int>(code);
}
