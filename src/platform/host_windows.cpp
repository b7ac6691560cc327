// The Windows host: the Win32 wide-character API. Texts are UTF-8 inside the program and
// become UTF-16 only at the API boundary; paths go to the API whole, in the "\\?\" form.
#include "platform/windows/win32.h"
//
#include <shellapi.h>

#include <string>

#include "platform/file_time.h"
#include "platform/host.h"
#include "platform/windows/directory_argument.h"
#include "platform/windows/filetime_stamp.h"
#include "platform/windows/handles.h"
#include "platform/windows/held_directory.h"
#include "platform/windows/open_existing.h"
#include "platform/windows/open_file.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"
#include "platform/windows/windows_command_line.h"

namespace veskar {
namespace {

using namespace windows;

// Writes all of `text`; returns the error that stopped it (ERROR_SUCCESS when none did).
DWORD WriteAll(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD put = 0;
    if (!WriteFile(handle, text.data(), Chunk(text.size()), &put, nullptr)) return GetLastError();
    if (put == 0) return ERROR_DISK_FULL;  // nothing stored and no reason given
    text.remove_prefix(put);
  }
  return ERROR_SUCCESS;
}

// Console text as UTF-16, so that any name shows as it is; bytes where that is refused.
void WriteConsoleText(HANDLE console, std::string_view text) {
  const std::wstring wide = Widen(text);
  DWORD put = 0;
  if (!wide.empty() &&
      !WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr)) {
    WriteAll(console, text);
  }
}

// Breaks arrive on a thread of their own; this lock orders them against the hold.
SRWLOCK breakLock = SRWLOCK_INIT;
bool breaksHeld = false;
bool breakPending = false;

[[noreturn]] void EndOnBreak() {
  TerminateProcess(GetCurrentProcess(), 255);
  for (;;) Sleep(INFINITE);
}

BOOL WINAPI OnBreak(DWORD) {
  AcquireSRWLockExclusive(&breakLock);
  if (!breaksHeld) EndOnBreak();
  breakPending = true;
  ReleaseSRWLockExclusive(&breakLock);
  // The release ends the run. Never returning keeps the default handler from ending it first,
  // also for the close of the console window, which waits a few seconds for this handler.
  for (;;) Sleep(INFINITE);
}

class WindowsHost final : public Host {
 public:
  WindowsHost() {
    // A drive that is not ready or a write-protected disk fails the call; nobody is asked.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    SetConsoleCtrlHandler(OnBreak, TRUE);
  }

  std::string ProgramPath() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n == 0) return {};
      if (n < path.size()) {
        path.resize(n);
        return Narrow(path);
      }
      if (path.size() > 65536) return {};
      path.resize(path.size() * 2);
    }
  }

  std::unique_ptr<Directory> OpenDirectory(const std::string& dir, DosError& error) override {
    return OpenHeldDirectory(dir, error);
  }

  std::unique_ptr<OpenFile> OpenExisting(const std::string& path, DosError& error) override {
    return OpenExistingFile(path, error);
  }

  // On the console when there is one; without (CONOUT$ does not open) on standard error,
  // uncoloured.
  void ConsoleLine(std::string_view text, ConsoleColour colour) override {
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
      std::string line(text);
      line += "\r\n";
      WriteAll(GetStdHandle(STD_ERROR_HANDLE), line);
      return;
    }
    if (!coloursTaken_) {
      coloursTaken_ = true;
      CONSOLE_SCREEN_BUFFER_INFO screen;
      if (GetConsoleScreenBufferInfo(console, &screen)) {
        // The colour of the cell under the cursor, its blink bit cleared, is the current one.
        WORD cell = screen.wAttributes;
        DWORD read = 0;
        if (!ReadConsoleOutputAttribute(console, &cell, 1, screen.dwCursorPosition, &read) ||
            read != 1) {
          cell = screen.wAttributes;
        }
        consoleColour_ = screen.wAttributes;
        startColour_ = static_cast<WORD>(cell & 0x7F);
        hasColours_ = true;
      }
    }
    if (hasColours_) {
      // Light red (12) changes only the foreground. The console's own colour is set back
      // before the line end.
      const WORD lineColour = colour == ConsoleColour::kLightRed
                                  ? static_cast<WORD>((startColour_ & 0x70) | 0x0C)
                                  : startColour_;
      SetConsoleTextAttribute(console, lineColour);
      WriteConsoleText(console, text);
      SetConsoleTextAttribute(console, consoleColour_);
    } else {
      WriteConsoleText(console, text);
    }
    WriteConsoleText(console, "\r\n");
    CloseHandle(console);
  }

  DosError StandardOutput(std::string_view text) override {
    const DWORD e = WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), text);
    return e == ERROR_SUCCESS ? kNoError : DosErrorFromWin32(e, FileOp::kWrite);
  }

  void StandardError(std::string_view text) override {
    WriteAll(GetStdHandle(STD_ERROR_HANDLE), text);
  }

  void Wait(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

  // Windows has no other signals than the console's control events, which are all breaks.
  void HoldSignals() override {
    AcquireSRWLockExclusive(&breakLock);
    breaksHeld = true;
    ReleaseSRWLockExclusive(&breakLock);
  }

  void ReleaseSignals() override {
    AcquireSRWLockExclusive(&breakLock);
    breaksHeld = false;
    if (breakPending) EndOnBreak();
    ReleaseSRWLockExclusive(&breakLock);
  }

 private:
  // The colours of the console at the first console line of the run: the report's lines take
  // theirs from the cell under the cursor then, and the console's own is set back after each.
  bool coloursTaken_ = false;
  bool hasColours_ = false;
  WORD startColour_ = 0;
  WORD consoleColour_ = 0;
};

}  // namespace

// The program's path always comes from GetModuleFileNameW: `invokedAs` is not needed.
Host& NativeHost(const char*) {
  static WindowsHost host;
  return host;
}

// The wide command line, split as Windows programs split it (quotes group blanks), except that
// a quoted directory may end in a backslash.
std::vector<std::string> CommandArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return SplitQuotedDirectory(std::move(args));
}

std::vector<std::string_view> HelpOptions() {
  return {"--help", "-h", "/?"};
}

std::string_view TextLineEnd() {
  return "\r\n";
}

// The zip holds no manual page; its README lies beside the program.
std::string_view ReferenceName() {
  return "README.md beside veskar.exe";
}

char PathSeparator() {
  return '\\';
}
bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace veskar
