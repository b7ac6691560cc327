#include "platform/windows/turns.h"

#include <winternl.h>

#include <string>

#include "platform/windows/ownership.h"
#include "platform/windows/relative_open.h"

namespace veskar::windows {
namespace {

// The byte of the lock file for a directory: its identity mixed into 62 bits, so that the byte
// stays far below the largest offset. Two directories that meet on one byte merely take turns.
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

// The user's temporary directory itself, not a link or junction to elsewhere; null where there
// is none.
HANDLE OpenTemporaryDirectory() {
  std::wstring path(MAX_PATH + 1, L'\0');
  const DWORD n = GetTempPathW(static_cast<DWORD>(path.size()), path.data());
  if (n == 0 || n >= path.size()) return nullptr;
  path.resize(n);
  const HANDLE dir =
      CreateFileW(path.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  constexpr DWORD kKind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (!GetFileInformationByHandle(dir, &info) ||
      (info.dwFileAttributes & kKind) != FILE_ATTRIBUTE_DIRECTORY) {
    CloseHandle(dir);
    return nullptr;
  }
  return dir;
}

// The lock file in the temporary directory `dir`, made where it is not there yet as the running
// user's (whatever owner the token gives new files) with an access list that lets that user
// alone in. It is kept only when it is a plain file of one name
// that the running user owns: in a temporary directory that others may write to, somebody
// else's file of that name is left alone, and the runs take no turns.
HANDLE OpenLockFile(HANDLE dir) {
  const Sid& user = RunningUserSid();
  if (user.empty()) return nullptr;
  DWORD listWords[64];
  const auto list = reinterpret_cast<PACL>(listWords);
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeAcl(list, sizeof listWords, ACL_REVISION) ||
      !AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, const_cast<BYTE*>(user.data())) ||
      !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(&descriptor, const_cast<BYTE*>(user.data()), FALSE) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return nullptr;
  }
  std::wstring name = kTurnLockName;
  HANDLE file = nullptr;
  const NTSTATUS status = OpenInDirectory(
      dir, name, FILE_READ_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
      FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF,
      FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, file,
      &descriptor);
  if (!NT_SUCCESS(status)) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  Sid owner;
  constexpr DWORD kNotPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
  if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & kNotPlain) != 0 ||
      info.nNumberOfLinks != 1 || !OwnerOf(file, owner) || !IsRunningUser(owner)) {
    CloseHandle(file);
    return nullptr;
  }
  return file;
}

}  // namespace

Turns::Turns(const FileIdentity& identity, DWORD patienceMs)
    : offset_(OffsetOf(identity)), patienceMs_(patienceMs) {}

Turns::~Turns() {
  Release();
  if (file_ != nullptr && file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool Turns::TakeShared() {
  if (held_ == Held::kNone && Take(false)) held_ = Held::kShared;
  return held_ != Held::kNone;
}

bool Turns::TakeExclusive() {
  if (held_ == Held::kExclusive) return true;
  Release();
  if (Take(true)) held_ = Held::kExclusive;
  return held_ == Held::kExclusive;
}

void Turns::EndShared() {
  if (held_ == Held::kShared) Release();
}

void Turns::EndExclusive() {
  if (held_ == Held::kExclusive) Release();
}

bool Turns::Take(bool exclusive) {
  if (file_ == nullptr) {
    const HANDLE dir = OpenTemporaryDirectory();
    file_ = dir != nullptr ? OpenLockFile(dir) : nullptr;
    if (dir != nullptr) CloseHandle(dir);
    if (file_ == nullptr) file_ = INVALID_HANDLE_VALUE;
  }
  if (file_ == INVALID_HANDLE_VALUE) return false;
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset_);
    at.OffsetHigh = static_cast<DWORD>(offset_ >> 32);
    if (LockFileEx(file_, flags, 0, 1, 0, &at)) return true;
    if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount64() - start >= patienceMs_) {
      return false;
    }
    Sleep(1);
  }
}

void Turns::Release() {
  if (held_ == Held::kNone) return;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset_);
  at.OffsetHigh = static_cast<DWORD>(offset_ >> 32);
  UnlockFileEx(file_, 0, 1, 0, &at);
  held_ = Held::kNone;
}

}  // namespace veskar::windows
