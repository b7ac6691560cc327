// The directory a run holds from the survey to the append: the directory argument opened and
// held, listed through its handle in the directory's own order (long names only), and its
// subdirectories opened relative to it, one name at a time and never through a reparse point (a
// link, a junction, a mount point). Every directory is held without FILE_SHARE_DELETE: while the
// run holds it, it can be neither renamed nor removed, and so neither replaced.
#include "platform/windows/win32.h"

namespace veskar::windows {

Result<std::wstring> DirectoryForApi(std::string_view dir) {
  std::wstring path = Widen(dir);
  if (path.rfind(L"\\\\?\\", 0) != 0) {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (path.empty()) path = L".";
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return Result<std::wstring>::Failure(LastError(FileOp::kOther));
    std::wstring full(needed, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (n == 0 || n >= needed) return Result<std::wstring>::Failure(LastError(FileOp::kOther));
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
  return path;
}

namespace {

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

// A listing buffer: entries are 8-byte aligned, a batch fills up to 64 KiB.
constexpr std::size_t kListingWords = 8192;

// Which kind of file ID the listing of `dir` gives: the 128-bit kind where the system answers a
// request for it (with entries, or with none for an empty drive root). Asked once, for the
// directory a run is given: the subdirectories a walk goes into are on its volume (it passes
// mount points over), so the identity of each, and the byte of its lock, stay of one kind.
IdKind ListingKindOf(HANDLE dir) {
  const auto buffer = std::make_unique<std::uint64_t[]>(kListingWords);
  if (GetFileInformationByHandleEx(dir, FileIdExtdDirectoryRestartInfo, buffer.get(),
                                   kListingWords * sizeof(std::uint64_t))) {
    return IdKind::k128;
  }
  const DWORD e = GetLastError();
  return e == ERROR_NO_MORE_FILES || e == ERROR_FILE_NOT_FOUND ? IdKind::k128 : IdKind::k64;
}

// The reparse tag of a listed entry: FileIdExtdDirectoryInfo names it, FileIdBothDirectoryInfo
// gives it in the place of the size of the extended attributes.
std::uint32_t ReparseTagOf(const FILE_ID_EXTD_DIR_INFO& entry) {
  return entry.ReparsePointTag;
}
std::uint32_t ReparseTagOf(const FILE_ID_BOTH_DIR_INFO& entry) {
  return entry.EaSize;
}

class WindowsDirectory final : public Directory {
 public:
  // `identity`: the directory's own, in `kind`, the kind of file ID its listing gives.
  WindowsDirectory(UniqueHandle handle, bool onNetwork, IdKind kind, const FileIdentity& identity)
      : handle_(std::move(handle)), onNetwork_(onNetwork), kind_(kind), identity_(identity) {}

  DosError List(FileVisitor& visitor) override {
    if (kind_ == IdKind::k128) {
      return ListAs<FILE_ID_EXTD_DIR_INFO>(FileIdExtdDirectoryRestartInfo, FileIdExtdDirectoryInfo,
                                           visitor);
    }
    return ListAs<FILE_ID_BOTH_DIR_INFO>(FileIdBothDirectoryRestartInfo, FileIdBothDirectoryInfo,
                                         visitor);
  }

  FileIdentity Identity() const override { return identity_; }

  Result<std::unique_ptr<Directory>> OpenSubdirectory(const Entry& entry) override {
    using Outcome = Result<std::unique_ptr<Directory>>;
    std::wstring name = Widen(entry.name);
    // A name of this directory only: no path, no stream.
    if (name.empty() || name.size() > 255 || name.find_first_of(L"\\/:") != name.npos) {
      return Outcome::Absent();
    }
    HANDLE opened = nullptr;
    const NTSTATUS status = OpenInDirectory(
        handle_.get(), name,
        FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
        FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, opened);
    if (!NT_SUCCESS(status)) {
      const ULONG code = RtlNtStatusToDosError(status);
      // Gone, or no directory now: nothing to walk.
      if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY) {
        return Outcome::Absent();
      }
      return Outcome::Failure(DosErrorFromWin32(code, FileOp::kRead));
    }
    UniqueHandle handle(opened);
    // Still the directory listed, and still no reparse point: otherwise nothing to walk.
    const Result<FileFacts> facts = FactsOf(handle.get(), kind_);
    if (!facts.ok()) return Outcome::Failure(facts.error());
    const DWORD attributes = facts->info.dwFileAttributes;
    if (facts->identity != entry.identity || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return Outcome::Absent();
    }
    return std::unique_ptr<Directory>(
        std::make_unique<WindowsDirectory>(std::move(handle), onNetwork_, kind_, facts->identity));
  }

  Result<std::unique_ptr<OpenFile>> OpenDescription(const Entry& entry,
                                                    DescriptionAccess access) override {
    return OpenDescriptionIn(handle_.get(), kind_, onNetwork_, entry, access);
  }

 private:
  // Visits the ordinary files, and the subdirectories when the visitor wants them, of one
  // listing of `Record`s.
  template <class Record>
  DosError ListAs(FILE_INFO_BY_HANDLE_CLASS restart, FILE_INFO_BY_HANDLE_CLASS next,
                  FileVisitor& visitor) {
    const bool directories = visitor.WantsDirectories();
    ListedEntries entries(handle_.get(), kind_);
    const auto buffer = std::make_unique<std::uint64_t[]>(kListingWords);
    constexpr DWORD kBytes = kListingWords * sizeof(std::uint64_t);
    std::string name;
    std::wstring wideName;
    for (bool first = true;; first = false) {
      if (!GetFileInformationByHandleEx(handle_.get(), first ? restart : next, buffer.get(),
                                        kBytes)) {
        const DWORD e = GetLastError();
        // The end, or nothing at all: a drive root without entries has none.
        if (e == ERROR_NO_MORE_FILES || e == ERROR_FILE_NOT_FOUND) return kNoError;
        return DosErrorFromWin32(e, FileOp::kRead);
      }
      const char* at = reinterpret_cast<const char*>(buffer.get());
      for (;;) {
        const Record& record = *reinterpret_cast<const Record*>(at);
        const std::wstring_view chars(record.FileName, record.FileNameLength / sizeof(wchar_t));
        const EntryKind kind = KindOfEntry(record.FileAttributes, ReparseTagOf(record));
        const FileIdentity identity = IdentityOf(identity_.volume, record.FileId);
        if (kind == EntryKind::kDirectory) {
          if (directories && !chars.empty() && chars[0] != L'.') {
            name = Narrow(chars);
            visitor.VisitDirectory(FoundDirectory{name, identity});
          }
        } else if (kind != EntryKind::kLeftOut) {
          name = Narrow(chars);
          FoundFile file;
          file.name = name;
          file.modified = HostTimeFromTicks(Ticks(record.LastWriteTime));
          file.identity = identity;
          const bool keep = visitor.KeepsHandle(name);
          if (kind == EntryKind::kLink || keep) wideName.assign(chars);
          if (entries.Complete(wideName, kind, keep, file)) visitor.Visit(file);
        }
        if (record.NextEntryOffset == 0) break;
        at += record.NextEntryOffset;
      }
    }
  }

  UniqueHandle handle_;
  bool onNetwork_;
  IdKind kind_;
  FileIdentity identity_;
};

}  // namespace

Result<std::unique_ptr<Directory>> OpenHeldDirectory(const std::string& dir) {
  using Held = Result<std::unique_ptr<Directory>>;
  const Result<std::wstring> apiDir = DirectoryForApi(dir);
  if (!apiDir.ok()) return Held::Failure(apiDir.error());
  UniqueHandle handle = Opened(CreateFileW(
      apiDir->c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
      nullptr));
  if (!handle) return Held::Failure(LastError(FileOp::kRead));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.get(), &info)) {
    return Held::Failure(LastError(FileOp::kRead));
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Held::Absent();
  const IdKind kind = ListingKindOf(handle.get());
  const Result<FileFacts> facts = FactsOf(handle.get(), kind);
  if (!facts.ok()) return Held::Failure(facts.error());
  const bool onNetwork = IsOnNetwork(handle.get(), *apiDir);
  return std::unique_ptr<Directory>(
      std::make_unique<WindowsDirectory>(std::move(handle), onNetwork, kind, facts->identity));
}

}  // namespace veskar::windows
