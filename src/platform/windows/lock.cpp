// The locks between one user's runs on one directory (Host::LockDirectory), on a lock file of
// the user's own: one byte of it per directory, locked with LockFileEx: exclusive from the listing
// of a run that changes the directory until its time is back, shared while a dry run lists.
#include "platform/windows/win32.h"

namespace veskar::windows {
namespace {

// The byte of the lock file for a directory: its identity mixed into 62 bits, so that the byte
// stays far below the largest offset. Two directories that meet on one byte merely wait for
// each other.
std::uint64_t OffsetOf(const FileIdentity& identity) {
  std::uint64_t h = 0;
  for (const std::uint64_t word : {identity.volume, identity.fileHigh, identity.fileLow}) {
    h = (h ^ word) + 0x9E3779B97F4A7C15u;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9u;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBu;
    h ^= h >> 31;
  }
  return h >> 2;
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// The user's temporary directory itself, not a link or junction to elsewhere; null where there
// is none.
UniqueHandle OpenTemporaryDirectory() {
  std::wstring path(MAX_PATH + 1, L'\0');
  const DWORD n = GetTempPathW(static_cast<DWORD>(path.size()), path.data());
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  UniqueHandle dir = Opened(
      CreateFileW(path.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!dir) return {};
  BY_HANDLE_FILE_INFORMATION info;
  constexpr DWORD kKind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (!GetFileInformationByHandle(dir.get(), &info) ||
      (info.dwFileAttributes & kKind) != FILE_ATTRIBUTE_DIRECTORY) {
    return {};
  }
  return dir;
}

// The lock file in the temporary directory `dir`, made where it is not there yet as the running
// user's (whatever owner the token gives new files) with an access list that lets that user
// alone in. It is kept only when it is a plain file of one name that the running user owns: in a
// temporary directory that others may write to, somebody else's file of that name is left alone,
// and the runs lock nothing.
UniqueHandle OpenLockFileIn(HANDLE dir) {
  const Sid& user = RunningUserSid();
  if (user.empty()) return {};
  DWORD listWords[64];
  const auto list = reinterpret_cast<PACL>(listWords);
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeAcl(list, sizeof listWords, ACL_REVISION) ||
      !AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, const_cast<BYTE*>(user.data())) ||
      !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(&descriptor, const_cast<BYTE*>(user.data()), FALSE) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return {};
  }
  std::wstring name = kLockFileName;
  HANDLE opened = nullptr;
  const NTSTATUS status = OpenInDirectory(
      dir, name, FILE_READ_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
      FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF,
      FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, opened,
      &descriptor);
  if (!NT_SUCCESS(status)) return {};
  UniqueHandle file(opened);
  BY_HANDLE_FILE_INFORMATION info;
  constexpr DWORD kNotPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
  if (!GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & kNotPlain) != 0 ||
      info.nNumberOfLinks != 1 || !IsRunningUser(OwnerOf(file.get()))) {
    return {};
  }
  return file;
}

// One locked byte of the lock file, unlocked when the object goes.
class ByteLock final : public DirectoryLock {
 public:
  ByteLock(HANDLE file, std::uint64_t offset) : file_(file), offset_(offset) {}
  ~ByteLock() override {
    OVERLAPPED at = At(offset_);
    UnlockFileEx(file_, 0, 1, 0, &at);
  }
  ByteLock(const ByteLock&) = delete;
  ByteLock& operator=(const ByteLock&) = delete;

 private:
  HANDLE file_;
  std::uint64_t offset_;
};

}  // namespace

LockFile::LockFile(std::function<void()> pause) : pause_(std::move(pause)) {
  if (!pause_) pause_ = [] { Sleep(1); };
}

LockFile::~LockFile() = default;

HANDLE LockFile::Handle() {
  if (!opened_) {
    opened_ = true;
    const UniqueHandle dir = OpenTemporaryDirectory();
    if (dir) file_ = OpenLockFileIn(dir.get());
  }
  return file_.get();
}

std::unique_ptr<DirectoryLock> LockFile::Lock(const FileIdentity& directory, LockKind kind,
                                              int patienceMs) {
  const HANDLE file = Handle();
  if (file == nullptr) return nullptr;
  const std::uint64_t offset = OffsetOf(directory);
  const DWORD flags =
      LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    OVERLAPPED at = At(offset);
    if (LockFileEx(file, flags, 0, 1, 0, &at)) return std::make_unique<ByteLock>(file, offset);
    if (GetLastError() != ERROR_LOCK_VIOLATION ||
        GetTickCount64() - start >= static_cast<ULONGLONG>(std::max(patienceMs, 0))) {
      return nullptr;
    }
    pause_();
  }
}

}  // namespace veskar::windows
