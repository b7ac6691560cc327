// The Windows host: the Win32 wide-character API. Texts are UTF-8 inside the program and
// become UTF-16 only at the API boundary; paths go to the API whole, in the "\\?\" form.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
//
#include <shellapi.h>

#include <algorithm>
#include <string>

#include "platform/file_time.h"
#include "platform/host.h"
#include "platform/win32_error.h"

namespace veskar {
namespace {

constexpr DosError kGeneralFailure = 162;

DosError LastError(FileOp op) {
  return DosErrorFromWin32(GetLastError(), op);
}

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

bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// A directory as the API takes it at any length: absolute, in the "\\?\" form, ending in '\'.
// An empty directory is the current one. False (GetLastError tells why) if it has no full path.
bool DirectoryForApi(std::string_view dir, std::wstring& apiDir) {
  std::wstring path = Widen(dir);
  if (path.rfind(L"\\\\?\\", 0) != 0) {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (path.empty()) path = L".";
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring full(needed, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (n == 0 || n >= needed) return false;
    full.resize(n);
    if (full.rfind(L"\\\\.\\", 0) == 0) {
      path = full;  // the device namespace stays as it is
    } else if (full.rfind(L"\\\\", 0) == 0) {
      path = L"\\\\?\\UNC\\" + full.substr(2);
    } else {
      path = L"\\\\?\\" + full;
    }
  }
  if (path.back() != L'\\') path += L'\\';
  apiDir = std::move(path);
  return true;
}

std::uint64_t Ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The stamp as a FAT volume would keep the time: local time by the zone's current offset
// (FileTimeToLocalFileTime), in two-second steps, clamped to 1980 to 2107.
FileStamp StampOf(const FILETIME& utc) {
  FILETIME local;
  SYSTEMTIME t;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) {
    constexpr std::uint64_t k1980 = 119'600'064'000'000'000;  // 1980-01-01 in ticks
    return Ticks(utc) < k1980 ? kFirstStamp : kLastStamp;
  }
  return PackStamp(LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond});
}

// Ordinary files are what the MS-DOS search with mask 0x20 yields: no directories, hidden or
// system files, no devices. Read-only and archive-marked files are ordinary.
bool IsOrdinary(const WIN32_FIND_DATAW& entry) {
  constexpr DWORD kLeftOut = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
  return (entry.dwFileAttributes & kLeftOut) == 0;
}

// Every entry of a directory in its own order, long names only. The names are matched by the
// caller: Windows would also match patterns against the 8.3 short names.
class DirectorySearch {
 public:
  explicit DirectorySearch(const std::wstring& apiDir) {
    handle_ = FindFirstFileExW((apiDir + L"*").c_str(), FindExInfoBasic, &entry_,
                               FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (handle_ == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      // A drive root without entries has nothing to find; that is no failure.
      if (e != ERROR_FILE_NOT_FOUND && e != ERROR_NO_MORE_FILES) {
        error_ = DosErrorFromWin32(e, FileOp::kRead);
      }
      done_ = true;
    }
  }
  ~DirectorySearch() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  DosError error() const { return error_; }

  // The next entry, or null at the end or on a failure (then error() tells which).
  const WIN32_FIND_DATAW* Next() {
    if (done_) return nullptr;
    if (first_) {
      first_ = false;
      return &entry_;
    }
    if (!FindNextFileW(handle_, &entry_)) {
      const DWORD e = GetLastError();
      if (e != ERROR_NO_MORE_FILES) error_ = DosErrorFromWin32(e, FileOp::kRead);
      done_ = true;
      return nullptr;
    }
    return &entry_;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW entry_{};
  bool first_ = true;
  bool done_ = false;
  DosError error_ = kNoError;
};

// One request moves at most this much; callers go on with the rest.
DWORD Chunk(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

class WindowsFile final : public OpenFile {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  Transfer Read(char* buffer, std::size_t size) override {
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, Chunk(size), &got, nullptr)) {
      const DWORD e = GetLastError();
      if (e == ERROR_HANDLE_EOF) return {0, kNoError};
      return {0, DosErrorFromWin32(e, FileOp::kRead)};
    }
    return {got, kNoError};
  }

  Transfer Write(const char* data, std::size_t size) override {
    DWORD put = 0;
    if (!WriteFile(handle_, data, Chunk(size), &put, nullptr)) {
      return {put, LastError(FileOp::kWrite)};
    }
    return {put, kNoError};
  }

  DosError Size(std::uint64_t& size) override {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(handle_, &li)) return LastError(FileOp::kOther);
    size = static_cast<std::uint64_t>(li.QuadPart);
    return kNoError;
  }

  DosError Seek(std::uint64_t offset) override {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, li, nullptr, FILE_BEGIN)) return LastError(FileOp::kOther);
    return kNoError;
  }

  // Cuts the file at `size`, and leaves the position where it was.
  DosError Truncate(std::uint64_t size) override {
    LARGE_INTEGER zero{}, at{}, cut{};
    cut.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle_, zero, &at, FILE_CURRENT) ||
        !SetFilePointerEx(handle_, cut, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) {
      return LastError(FileOp::kWrite);
    }
    SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN);
    return kNoError;
  }

  // The last-write time to the 100-ns step; null for the others leaves them as they are.
  DosError SetModified(const HostTime& time) override {
    std::uint64_t ticks = 0;
    if (!TicksFromHostTime(time, ticks)) return kGeneralFailure;
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    if (!SetFileTime(handle_, nullptr, nullptr, &written)) return LastError(FileOp::kWrite);
    return kNoError;
  }

  // The final path of the file, without the "\\?\" prefix the API gives it.
  std::string ResolvedPath() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n =
          GetFinalPathNameByHandleW(handle_, path.data(), static_cast<DWORD>(path.size()), 0);
      if (n == 0) return {};
      if (n < path.size()) {
        path.resize(n);
        break;
      }
      path.resize(n);
    }
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
      path = L"\\\\" + path.substr(8);
    } else if (path.rfind(L"\\\\?\\", 0) == 0) {
      path = path.substr(4);
    }
    return Narrow(path);
  }

  DosError Close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) return LastError(FileOp::kWrite);
    return kNoError;
  }

 private:
  HANDLE handle_;
};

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

  DosError ForEachOrdinaryFile(const std::string& dir, FileVisitor& visitor) override {
    std::wstring apiDir;
    if (!DirectoryForApi(dir, apiDir)) return LastError(FileOp::kRead);
    DirectorySearch search(apiDir);
    std::string name;
    while (const WIN32_FIND_DATAW* entry = search.Next()) {
      if (!IsOrdinary(*entry)) continue;
      name = Narrow(entry->cFileName);
      visitor.Visit(FoundFile{name, StampOf(entry->ftLastWriteTime),
                              HostTimeFromTicks(Ticks(entry->ftLastWriteTime))});
    }
    return search.error();
  }

  std::unique_ptr<OpenFile> OpenExisting(const std::string& path, Access access,
                                         DosError& error) override {
    std::size_t cut = path.size();
    while (cut > 0 && !IsPathSeparator(path[cut - 1])) --cut;
    if (cut == 0 && path.size() >= 2 && path[1] == ':') cut = 2;  // "C:NAME"
    std::wstring apiDir;
    if (!DirectoryForApi(std::string_view(path).substr(0, cut), apiDir)) {
      error = LastError(FileOp::kOther);
      return nullptr;
    }

    // The same entry the search yields: the first ordinary file of that name in any case.
    const std::wstring wanted = Widen(std::string_view(path).substr(cut));
    DirectorySearch search(apiDir);
    const WIN32_FIND_DATAW* entry = nullptr;
    while ((entry = search.Next()) != nullptr) {
      if (IsOrdinary(*entry) && EqualIgnoringAsciiCase(entry->cFileName, wanted)) break;
    }
    if (entry == nullptr) {
      error = search.error() != kNoError ? search.error() : kFileNotFound;
      return nullptr;
    }

    // For writing, a link is opened as itself (and refused below), never followed.
    const bool write = access == Access::kReadWrite;
    const HANDLE handle = CreateFileW(
        (apiDir + entry->cFileName).c_str(), write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
        write ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | (write ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = LastError(write ? FileOp::kWrite : FileOp::kRead);
      return nullptr;
    }
    auto file = std::make_unique<WindowsFile>(handle);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
      error = LastError(FileOp::kRead);
      return nullptr;
    }
    // Only files on a disk open. Windows refuses to write a read-only file with 5, but wine
    // running as root lets the open through: the attribute is checked here for both. Reparse
    // points of any kind (links, junctions, placeholders) are never written.
    DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    if (write) refused |= FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (GetFileType(handle) != FILE_TYPE_DISK || (info.dwFileAttributes & refused) != 0) {
      error = kAccessDenied;
      return nullptr;
    }
    error = kNoError;
    return file;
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
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (colour == ConsoleColour::kLightRed && GetConsoleScreenBufferInfo(console, &screen)) {
      // The cell under the cursor gives the background; the blink bit goes, light red (12)
      // is the foreground. The colour in use is set back before the line end.
      WORD cell = screen.wAttributes;
      DWORD read = 0;
      if (!ReadConsoleOutputAttribute(console, &cell, 1, screen.dwCursorPosition, &read) ||
          read != 1) {
        cell = screen.wAttributes;
      }
      SetConsoleTextAttribute(console, static_cast<WORD>((cell & 0x70) | 0x0C));
      WriteConsoleText(console, text);
      SetConsoleTextAttribute(console, screen.wAttributes);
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

  void HoldBreaks() override {
    AcquireSRWLockExclusive(&breakLock);
    breaksHeld = true;
    ReleaseSRWLockExclusive(&breakLock);
  }

  void ReleaseBreaks() override {
    AcquireSRWLockExclusive(&breakLock);
    breaksHeld = false;
    if (breakPending) EndOnBreak();
    ReleaseSRWLockExclusive(&breakLock);
  }
};

}  // namespace

Host& NativeHost() {
  static WindowsHost host;
  return host;
}

// The wide command line, split as Windows programs split it (quotes group blanks).
std::vector<std::string> CommandArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

std::vector<std::string_view> HelpOptions() {
  return {"--help", "-h", "/?"};
}

char PathSeparator() {
  return '\\';
}
bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace veskar
