// An open file of the Windows host: one handle, closed with the object.
#include "platform/windows/win32.h"

namespace veskar::windows {
namespace {

class WindowsFile final : public OpenFile {
 public:
  WindowsFile(UniqueHandle handle, bool appending, bool flushWrites)
      : handle_(std::move(handle)), appending_(appending), flushWrites_(flushWrites) {}

  Result<std::size_t> Read(char* buffer, std::size_t size) override {
    DWORD got = 0;
    if (!ReadFile(handle_.get(), buffer, Chunk(size), &got, nullptr)) {
      const DWORD e = GetLastError();
      if (e == ERROR_HANDLE_EOF) return std::size_t{0};
      return Result<std::size_t>::Failure(DosErrorFromWin32(e, FileOp::kRead));
    }
    return std::size_t{got};
  }

  Result<std::size_t> Write(const char* data, std::size_t size) override {
    DWORD put = 0;
    // An offset of all ones writes at the end of the file as it is then.
    OVERLAPPED atTheEnd{};
    atTheEnd.Offset = atTheEnd.OffsetHigh = 0xFFFFFFFF;
    if (!WriteFile(handle_.get(), data, Chunk(size), &put, appending_ ? &atTheEnd : nullptr)) {
      return Result<std::size_t>::Failure(LastError(FileOp::kWrite));
    }
    return std::size_t{put};
  }

  Result<std::uint64_t> Size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_.get(), &size)) {
      return Result<std::uint64_t>::Failure(LastError(FileOp::kOther));
    }
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  DosError Seek(std::uint64_t offset) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_.get(), to, nullptr, FILE_BEGIN)) {
      return LastError(FileOp::kOther);
    }
    return kNoError;
  }

  // Cuts the file at `size`, and leaves the position where it was (the handle needs
  // FILE_WRITE_DATA).
  DosError Truncate(std::uint64_t size) override {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(handle_.get(), FileEndOfFileInfo, &end, sizeof end)) {
      return LastError(FileOp::kWrite);
    }
    return kNoError;
  }

  // The last-write time to the 100-ns step; null for the others leaves them as they are.
  DosError SetModified(const HostTime& time) override {
    std::uint64_t ticks = 0;
    if (!TicksFromHostTime(time, ticks)) return kGeneralFailure;
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    if (!SetFileTime(handle_.get(), nullptr, nullptr, &written)) return LastError(FileOp::kWrite);
    return kNoError;
  }

  // A handle opened for appending has the right to set the time (the open asked for it); for any
  // other, the system is asked for a handle with that right alone, which changes nothing. Only a
  // refusal counts: where the system cannot tell (wine reopens by a name, which may have gone),
  // the time may be set.
  DosError CanSetModified() override {
    if (appending_) return kNoError;
    const UniqueHandle attributes = Opened(ReOpenFile(
        handle_.get(), FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!attributes && GetLastError() == ERROR_ACCESS_DENIED) return kAccessDenied;
    return kNoError;
  }

  DosError Flush() override {
    if (flushWrites_ && !FlushFileBuffers(handle_.get())) return LastError(FileOp::kWrite);
    return kNoError;
  }

  DosError Close() override {
    if (!CloseHandle(handle_.release())) return LastError(FileOp::kWrite);
    return kNoError;
  }

  // The final path of the file, without the "\\?\" prefix the API gives it.
  std::string ResolvedPath() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n =
          GetFinalPathNameByHandleW(handle_.get(), path.data(), static_cast<DWORD>(path.size()), 0);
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

 private:
  UniqueHandle handle_;
  bool appending_;
  bool flushWrites_;
};

}  // namespace

std::unique_ptr<OpenFile> MakeOpenFile(UniqueHandle handle, bool appending, bool flushWrites) {
  return std::make_unique<WindowsFile>(std::move(handle), appending, flushWrites);
}

}  // namespace veskar::windows
