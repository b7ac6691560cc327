// The open of an existing file for reading (Host::OpenExisting), as the template is opened: its
// last name found without regard to letter case, as the first such entry in the directory's
// order, and opened whatever its attributes, as MS-DOS opens a file.
#include "platform/ascii_case.h"
#include "platform/windows/win32.h"

namespace veskar::windows {
namespace {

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

}  // namespace

Result<std::unique_ptr<OpenFile>> OpenExistingFile(const std::string& path) {
  using Outcome = Result<std::unique_ptr<OpenFile>>;
  std::size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != '\\' && path[cut - 1] != '/') --cut;
  if (cut == 0 && path.size() >= 2 && path[1] == ':') cut = 2;  // "C:NAME"
  const Result<std::wstring> apiDir = DirectoryForApi(std::string_view(path).substr(0, cut));
  if (!apiDir.ok()) return Outcome::Failure(apiDir.error());

  // The first file of that name in any case; as MS-DOS opens, hidden and system files too.
  const std::string_view wanted = std::string_view(path).substr(cut);
  DirectorySearch search(*apiDir);
  const WIN32_FIND_DATAW* entry = nullptr;
  while ((entry = search.Next()) != nullptr) {
    if (IsFile(*entry) && EqualIgnoringAsciiCase(Narrow(entry->cFileName), wanted)) break;
  }
  if (entry == nullptr) {
    return Outcome::Failure(search.error() != kNoError ? search.error() : kFileNotFound);
  }

  UniqueHandle handle = Opened(CreateFileW((*apiDir + entry->cFileName).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return Outcome::Failure(LastError(FileOp::kRead));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.get(), &info)) {
    return Outcome::Failure(LastError(FileOp::kRead));
  }
  // Only files on a disk open.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Outcome::Failure(kDirectoryFile);
  }
  const DWORD type = GetFileType(handle.get());
  if (type == FILE_TYPE_PIPE) return Outcome::Failure(kFifoFile);
  if (type != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    return Outcome::Failure(kDeviceFile);
  }
  return MakeOpenFile(std::move(handle));
}

}  // namespace veskar::windows
