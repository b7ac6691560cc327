#include "platform/windows/console.h"

#include <string>

#include "platform/windows/handles.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"

namespace veskar::windows {
namespace {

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

}  // namespace

void Console::Line(std::string_view text, ConsoleColour colour) {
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

DosError WriteStandardOutput(std::string_view text) {
  const DWORD e = WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), text);
  return e == ERROR_SUCCESS ? kNoError : DosErrorFromWin32(e, FileOp::kWrite);
}

void WriteStandardError(std::string_view text) {
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), text);
}

void WaitFor(int milliseconds) {
  Sleep(static_cast<DWORD>(milliseconds));
}

int ErrorConsoleColumns() {
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &screen)) return 0;
  const int columns = screen.srWindow.Right - screen.srWindow.Left + 1;
  return columns > 0 ? columns : 80;
}

std::int64_t TickMilliseconds() {
  return static_cast<std::int64_t>(GetTickCount64());
}

}  // namespace veskar::windows
