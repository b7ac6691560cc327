// The Windows host: the Win32 wide-character API. Texts are UTF-8 inside the program and become
// UTF-16 only at the API boundary; paths go to the API whole, in the "\\?\" form. This file holds
// the Host object and what belongs to the process: its conventions, the console and the standard
// streams, the breaks (Ctrl-C and its kin) and critical errors, the program's own path, its
// arguments, and local time.
#include "platform/windows/win32.h"
//
#include <shellapi.h>

#include "platform/file_time.h"
#include "platform/windows/windows_command_line.h"

namespace veskar {
namespace windows {

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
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

namespace {

// --- Breaks and critical errors ---

// Windows has no other signals than the console's control events, which are all breaks. They
// arrive on a thread of their own; this lock orders them against the hold.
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

// --- The console and the standard streams ---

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

// The console of the run: straight to the screen, not through the redirectable streams.
class Console {
 public:
  // On the console when there is one; without (CONOUT$ does not open) on standard error,
  // uncoloured.
  void Line(std::string_view text, ConsoleColour colour) {
    const UniqueHandle console =
        Opened(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!console) {
      std::string line(text);
      line += "\r\n";
      WriteAll(GetStdHandle(STD_ERROR_HANDLE), line);
      return;
    }
    if (!coloursTaken_) TakeColours(console.get());
    if (hasColours_) {
      // Light red (12) changes only the foreground. The console's own colour is set back
      // before the line end.
      const WORD lineColour = colour == ConsoleColour::kLightRed
                                  ? static_cast<WORD>((startColour_ & 0x70) | 0x0C)
                                  : startColour_;
      SetConsoleTextAttribute(console.get(), lineColour);
      WriteConsoleText(console.get(), text);
      SetConsoleTextAttribute(console.get(), consoleColour_);
    } else {
      WriteConsoleText(console.get(), text);
    }
    WriteConsoleText(console.get(), "\r\n");
  }

 private:
  // The colours of the console at the first console line of the run: the report's lines take
  // theirs from the cell under the cursor then, its blink bit cleared, and the console's own is
  // set back after each.
  void TakeColours(HANDLE console) {
    coloursTaken_ = true;
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(console, &screen)) return;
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

  bool coloursTaken_ = false;
  bool hasColours_ = false;
  WORD startColour_ = 0;
  WORD consoleColour_ = 0;
};

// --- The program and local time ---

std::string ModulePath() {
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

// The stamp as a FAT volume would keep the time: local time by the zone's current offset
// (FileTimeToLocalFileTime), in two-second steps, clamped to 1980 to 2107.
FileStamp StampOf(const HostTime& time) {
  std::uint64_t ticks = 0;
  if (!TicksFromHostTime(time, ticks)) return time.seconds < 0 ? kFirstStamp : kLastStamp;
  const FILETIME utc{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  FILETIME local;
  SYSTEMTIME t;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) {
    constexpr std::uint64_t k1980 = 119'600'064'000'000'000;  // 1980-01-01 in ticks
    return ticks < k1980 ? kFirstStamp : kLastStamp;
  }
  return PackStamp(DateParts{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond});
}

class WindowsHost final : public Host {
 public:
  WindowsHost() {
    // A drive that is not ready or a write-protected disk fails the call; nobody is asked.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    SetConsoleCtrlHandler(OnBreak, TRUE);
  }

  // Usage and version lines end in CR LF; the zip holds no manual page, its README lies beside
  // the program; '/' is read as a separator too.
  const Conventions& conventions() const override { return conventions_; }

  std::string ProgramPath() override { return ModulePath(); }

  Result<std::unique_ptr<Directory>> OpenDirectory(const std::string& dir) override {
    return OpenHeldDirectory(dir);
  }

  // Windows has no small limit of handles: a walk holds every directory on its way, which also
  // keeps each of them where it is while the walk is below it.
  std::size_t DirectoryLimit() override { return static_cast<std::size_t>(1) << 24; }

  Result<std::unique_ptr<OpenFile>> OpenExisting(const std::string& path) override {
    return OpenExistingFile(path);
  }

  std::unique_ptr<DirectoryLock> LockDirectory(const Directory& dir, LockKind kind,
                                               int patienceMs) override {
    return locks_.Lock(dir.Identity(), kind, patienceMs);
  }

  bool LocksBetweenRuns() override { return locks_.Available(); }

  FileStamp LocalStamp(const HostTime& time) override { return StampOf(time); }

  void ConsoleLine(std::string_view text, ConsoleColour colour) override {
    console_.Line(text, colour);
  }

  DosError StandardOutput(std::string_view text) override {
    const DWORD e = WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), text);
    return e == ERROR_SUCCESS ? kNoError : DosErrorFromWin32(e, FileOp::kWrite);
  }

  void StandardError(std::string_view text) override {
    WriteAll(GetStdHandle(STD_ERROR_HANDLE), text);
  }

  // A console, as ErrorTerminalColumns tells one.
  bool OutputIsTerminal() override {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  }

  int ErrorTerminalColumns() override {
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &screen)) return 0;
    const int columns = screen.srWindow.Right - screen.srWindow.Left + 1;
    return columns > 0 ? columns : 80;
  }

  void Wait(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

  std::int64_t Milliseconds() override { return static_cast<std::int64_t>(GetTickCount64()); }

  // While held, a break waits; on release, a break that came meanwhile ends the run with 255.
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
  const Conventions conventions_{
      {"--help", "-h", "/?"}, "\r\n", "README.txt beside veskar.exe", '\\', "\\/", true};
  Console console_;
  LockFile locks_;
};

}  // namespace
}  // namespace windows

// The program's path always comes from GetModuleFileNameW: `invokedAs` is not needed.
Host& NativeHost(const char*) {
  static windows::WindowsHost host;
  return host;
}

// The wide command line, split as Windows programs split it (quotes group blanks), except that
// a quoted directory may end in a backslash.
std::vector<std::string> CommandArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(windows::Narrow(wide[i]));
  LocalFree(wide);
  return SplitQuotedDirectory(std::move(args));
}

}  // namespace veskar
