// The Windows host: the Win32 wide-character API. Texts are UTF-8 inside the program and
// become UTF-16 only at the API boundary; paths go to the API whole, in the "\\?\" form.
#include <string>

#include "platform/host.h"
#include "platform/windows/directory_argument.h"
#include "platform/windows/handles.h"
#include "platform/windows/open_existing.h"
#include "platform/windows/open_file.h"
#include "platform/windows/process.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"
#include "platform/windows/win32_error.h"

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

class WindowsHost final : public Host {
 public:
  WindowsHost() { SetUpProcess(); }

  std::string ProgramPath() override { return ModulePath(); }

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

  void HoldSignals() override { HoldBreaks(); }
  void ReleaseSignals() override { ReleaseBreaks(); }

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
