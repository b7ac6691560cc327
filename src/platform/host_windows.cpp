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
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/file_time.h"
#include "platform/host.h"
#include "platform/win32_error.h"
#include "platform/windows_command_line.h"

namespace veskar {
namespace {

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
  return PackStamp(DateParts{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond});
}

// Ordinary files are what the MS-DOS search with mask 0x20 yields: no directories, hidden or
// system files, no devices. Read-only and archive-marked files are ordinary.
bool IsOrdinary(DWORD attributes) {
  constexpr DWORD kLeftOut = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
  return (attributes & kLeftOut) == 0;
}

// What an MS-DOS open takes: any file, whatever its hidden and system attributes.
bool IsFile(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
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

// Keeps the reads and writes through `handle` from setting the file's access time: a time of
// all ones asks Windows to leave it alone for this handle. Called right after the open.
void KeepAccessTime(HANDLE handle) {
  FILETIME leaveAlone;
  leaveAlone.dwLowDateTime = 0xFFFFFFFF;
  leaveAlone.dwHighDateTime = 0xFFFFFFFF;
  SetFileTime(handle, nullptr, &leaveAlone, nullptr);
}

// One request moves at most this much; callers go on with the rest.
DWORD Chunk(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

class WindowsFile final : public OpenFile {
 public:
  // `appending`: opened with FILE_APPEND_DATA and no FILE_WRITE_DATA. `flushWrites`: on a
  // volume that may report write errors only when the data is flushed.
  explicit WindowsFile(HANDLE handle, bool appending = false, bool flushWrites = false)
      : handle_(handle), appending_(appending), flushWrites_(flushWrites) {}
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

  // Cuts the file at `size`, and leaves the position where it was. Setting the end takes
  // FILE_WRITE_DATA, which a file opened for appending lacks: it is cut through a second handle
  // of the same open file (not of its name), opened for that alone.
  DosError Truncate(std::uint64_t size) override {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    const HANDLE cutter = appending_ ? ReOpenFile(handle_, FILE_WRITE_DATA | SYNCHRONIZE,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE, 0)
                                     : handle_;
    if (cutter == INVALID_HANDLE_VALUE) return LastError(FileOp::kWrite);
    const bool cut = SetFileInformationByHandle(cutter, FileEndOfFileInfo, &end, sizeof end);
    const DosError error = cut ? kNoError : LastError(FileOp::kWrite);
    if (cutter != handle_) CloseHandle(cutter);
    return error;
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

  DosError Flush() override {
    if (flushWrites_ && !FlushFileBuffers(handle_)) return LastError(FileOp::kWrite);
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
  bool appending_;
  bool flushWrites_;
};

// A handle that is closed however the function that holds it ends.
class HandleHold {
 public:
  explicit HandleHold(HANDLE handle) : handle_(handle) {}
  ~HandleHold() { CloseHandle(handle_); }
  HandleHold(const HandleHold&) = delete;
  HandleHold& operator=(const HandleHold&) = delete;

 private:
  HANDLE handle_;
};

// Which kind of file ID a directory's listing gives: 128-bit where the system lists them
// (FileIdExtdDirectoryInfo; ReFS needs them, as its 64-bit IDs need not be unique), 64-bit
// elsewhere (FileIdBothDirectoryInfo: older systems, and wine). A file is checked against the
// listing in the same kind.
enum class IdKind { k128, k64 };

FileIdentity IdentityOf(std::uint64_t volume, const FILE_ID_128& id) {
  FileIdentity identity;
  identity.volume = volume;
  std::memcpy(&identity.fileLow, id.Identifier, sizeof identity.fileLow);
  std::memcpy(&identity.fileHigh, id.Identifier + sizeof identity.fileLow,
              sizeof identity.fileHigh);
  return identity;
}

FileIdentity IdentityOf(std::uint64_t volume, const LARGE_INTEGER& id) {
  return FileIdentity{volume, 0, static_cast<std::uint64_t>(id.QuadPart)};
}

// Which file `handle` is, in `kind`; `info` gets what GetFileInformationByHandle tells.
bool IdentityOfOpen(HANDLE handle, IdKind kind, FileIdentity& identity,
                    BY_HANDLE_FILE_INFORMATION& info) {
  if (!GetFileInformationByHandle(handle, &info)) return false;
  if (kind == IdKind::k64) {
    LARGE_INTEGER id;
    id.HighPart = static_cast<LONG>(info.nFileIndexHigh);
    id.LowPart = info.nFileIndexLow;
    identity = IdentityOf(info.dwVolumeSerialNumber, id);
    return true;
  }
  FILE_ID_INFO full;
  if (!GetFileInformationByHandleEx(handle, FileIdInfo, &full, sizeof full)) return false;
  identity = IdentityOf(full.VolumeSerialNumber, full.FileId);
  return true;
}

// Whether a directory is on a network volume, whose write errors may show only when the data
// is flushed. When that cannot be told, it counts as one: flushing is the safe side.
bool IsOnNetwork(HANDLE dir, const std::wstring& apiDir) {
  FILE_REMOTE_PROTOCOL_INFO protocol;
  if (GetFileInformationByHandleEx(dir, FileRemoteProtocolInfo, &protocol, sizeof protocol)) {
    return true;
  }
  if (apiDir.rfind(L"\\\\?\\UNC\\", 0) == 0) return true;
  std::wstring root(apiDir.size() + 1, L'\0');
  if (!GetVolumePathNameW(apiDir.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    return true;
  }
  return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

// Opens the entry `name` of the directory `dir` itself, not through its path. A link or any
// other reparse point is opened as itself, and a directory is refused (5).
HANDLE OpenInDirectory(HANDLE dir, std::wstring& name, ACCESS_MASK access, DosError& error) {
  UNICODE_STRING text;
  text.Buffer = name.data();
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, dir, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status = NtCreateFile(
      &handle, access, &object, &io, nullptr, 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
      FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(status)) {
    error = DosErrorFromWin32(RtlNtStatusToDosError(status), FileOp::kWrite);
    return nullptr;
  }
  return handle;
}

// A listing buffer: entries are 8-byte aligned, a batch fills up to 64 KiB.
constexpr std::size_t kListingWords = 8192;

class WindowsDirectory final : public Directory {
 public:
  WindowsDirectory(HANDLE handle, bool onNetwork) : handle_(handle), onNetwork_(onNetwork) {}
  ~WindowsDirectory() override { CloseHandle(handle_); }
  WindowsDirectory(const WindowsDirectory&) = delete;
  WindowsDirectory& operator=(const WindowsDirectory&) = delete;

  // Lists the held handle itself, in the directory's order, long names only.
  DosError ForEachOrdinaryFile(FileVisitor& visitor) override {
    bool listed = false;
    kind_ = IdKind::k128;
    const DosError error = List<FILE_ID_EXTD_DIR_INFO>(FileIdExtdDirectoryRestartInfo,
                                                       FileIdExtdDirectoryInfo, visitor, listed);
    if (listed) return error;
    kind_ = IdKind::k64;
    return List<FILE_ID_BOTH_DIR_INFO>(FileIdBothDirectoryRestartInfo, FileIdBothDirectoryInfo,
                                       visitor, listed);
  }

  // A first open reads attributes only, so that nothing but the surveyed file is ever opened
  // with data access; that file is then opened again through this handle, for appending.
  std::unique_ptr<OpenFile> OpenForAppend(std::string_view name, const FileIdentity& identity,
                                          DosError& error) override {
    std::wstring entry = Widen(name);
    // A name of this directory only: no path, no stream.
    if (entry.empty() || entry.size() > 255 || entry.find_first_of(L"\\/:") != entry.npos ||
        entry == L"." || entry == L"..") {
      error = kFileNotFound;
      return nullptr;
    }
    const HANDLE look = OpenInDirectory(handle_, entry, FILE_READ_ATTRIBUTES | SYNCHRONIZE, error);
    if (look == nullptr) return nullptr;
    const HandleHold lookHold(look);

    // The surveyed file and nothing else: the same file ID, one name, a plain file on a disk.
    // Windows refuses to write a read-only file with 5, but wine running as root lets the open
    // through: the attribute is checked here for both. The entry opened as itself, no link
    // followed, with neither the directory nor the device attribute, is a file on a disk; no
    // GetFileType here, as wine reads the file to answer it and so sets its access time.
    FileIdentity now;
    BY_HANDLE_FILE_INFORMATION info;
    if (!IdentityOfOpen(look, kind_, now, info)) {
      error = LastError(FileOp::kOther);
      return nullptr;
    }
    constexpr DWORD kRefused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE |
                               FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
    if (now != identity || info.nNumberOfLinks != 1 || (info.dwFileAttributes & kRefused) != 0) {
      error = kAccessDenied;
      return nullptr;
    }

    // Appending only: every write lands at the end as it is then, whatever else appends.
    // Others may read and append meanwhile; nobody may rename or delete it.
    const HANDLE file = ReOpenFile(
        look, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
      error = LastError(FileOp::kWrite);
      return nullptr;
    }
    KeepAccessTime(file);
    error = kNoError;
    return std::make_unique<WindowsFile>(file, true, onNetwork_);
  }

 private:
  // Visits the ordinary files of one listing of `Entry`s. `listed` tells whether the system
  // answered the first request at all; if not, nothing was visited.
  template <class Entry>
  DosError List(FILE_INFO_BY_HANDLE_CLASS restart, FILE_INFO_BY_HANDLE_CLASS next,
                FileVisitor& visitor, bool& listed) {
    FileIdentity self;
    BY_HANDLE_FILE_INFORMATION info;
    listed = false;
    if (!IdentityOfOpen(handle_, kind_, self, info)) return LastError(FileOp::kRead);
    const auto buffer = std::make_unique<std::uint64_t[]>(kListingWords);
    constexpr DWORD kBytes = kListingWords * sizeof(std::uint64_t);
    std::string name;
    for (bool first = true;; first = false) {
      if (!GetFileInformationByHandleEx(handle_, first ? restart : next, buffer.get(), kBytes)) {
        const DWORD e = GetLastError();
        // The end, or nothing at all: a drive root without entries has none.
        if (e == ERROR_NO_MORE_FILES || e == ERROR_FILE_NOT_FOUND) {
          listed = true;
          return kNoError;
        }
        listed = !first;
        return DosErrorFromWin32(e, FileOp::kRead);
      }
      listed = true;
      const char* at = reinterpret_cast<const char*>(buffer.get());
      for (;;) {
        const Entry& entry = *reinterpret_cast<const Entry*>(at);
        if (IsOrdinary(entry.FileAttributes)) {
          const wchar_t* chars = entry.FileName;
          name = Narrow(std::wstring_view(chars, entry.FileNameLength / sizeof(wchar_t)));
          FILETIME written;
          written.dwLowDateTime = entry.LastWriteTime.LowPart;
          written.dwHighDateTime = static_cast<DWORD>(entry.LastWriteTime.HighPart);
          visitor.Visit(FoundFile{name, StampOf(written), HostTimeFromTicks(Ticks(written)),
                                  IdentityOf(self.volume, entry.FileId)});
        }
        if (entry.NextEntryOffset == 0) break;
        at += entry.NextEntryOffset;
      }
    }
  }

  HANDLE handle_;
  bool onNetwork_;
  IdKind kind_ = IdKind::k64;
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

  // The directory is held without FILE_SHARE_DELETE: while the run holds it, it can be neither
  // renamed nor removed, and so neither replaced. Whatever cannot be opened as a directory
  // counts as not there.
  std::unique_ptr<Directory> OpenDirectory(const std::string& dir, DosError& error) override {
    std::wstring apiDir;
    if (!DirectoryForApi(dir, apiDir)) {
      error = LastError(FileOp::kRead);
      return nullptr;
    }
    const HANDLE handle = CreateFileW(
        apiDir.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
        nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = LastError(FileOp::kRead);
      return nullptr;
    }
    auto held = std::make_unique<WindowsDirectory>(handle, IsOnNetwork(handle, apiDir));
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      error = kPathNotFound;
      return nullptr;
    }
    error = kNoError;
    return held;
  }

  std::unique_ptr<OpenFile> OpenExisting(const std::string& path, DosError& error) override {
    std::size_t cut = path.size();
    while (cut > 0 && !IsPathSeparator(path[cut - 1])) --cut;
    if (cut == 0 && path.size() >= 2 && path[1] == ':') cut = 2;  // "C:NAME"
    std::wstring apiDir;
    if (!DirectoryForApi(std::string_view(path).substr(0, cut), apiDir)) {
      error = LastError(FileOp::kOther);
      return nullptr;
    }

    // The first file of that name in any case; as MS-DOS opens, hidden and system files too.
    const std::wstring wanted = Widen(std::string_view(path).substr(cut));
    DirectorySearch search(apiDir);
    const WIN32_FIND_DATAW* entry = nullptr;
    while ((entry = search.Next()) != nullptr) {
      if (IsFile(*entry) && EqualIgnoringAsciiCase(entry->cFileName, wanted)) {
        break;
      }
    }
    if (entry == nullptr) {
      error = search.error() != kNoError ? search.error() : kFileNotFound;
      return nullptr;
    }

    const HANDLE handle = CreateFileW((apiDir + entry->cFileName).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = LastError(FileOp::kRead);
      return nullptr;
    }
    auto file = std::make_unique<WindowsFile>(handle);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
      error = LastError(FileOp::kRead);
      return nullptr;
    }
    // Only files on a disk open.
    constexpr DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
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
  return "README.txt beside veskar.exe";
}

char PathSeparator() {
  return '\\';
}
bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace veskar
