// What the files of the Windows host share: windows.h as they include it (without the min and
// max macros and the parts of the API they never use), texts and errors at the API boundary,
// handles, which file an entry is and whose, and the parts one file provides for another:
// the held directory (directory.cpp), the attributes-only open and the link rule (entry.cpp),
// the description's open (description_open.cpp), the template's (open_existing.cpp), the open
// file (file.cpp) and the lock file (lock.cpp).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
//
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_time.h"
#include "platform/host.h"
#include "platform/windows/entry_kind.h"
#include "platform/windows/win32_error.h"

namespace veskar::windows {

// Texts are UTF-8 inside the program and UTF-16 only at the API boundary (host.cpp).
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// The error of the call that just failed, or of an NTSTATUS, as an MS-DOS error number for `op`.
inline DosError LastError(FileOp op) {
  return DosErrorFromWin32(GetLastError(), op);
}
inline DosError StatusError(NTSTATUS status, FileOp op) {
  return DosErrorFromWin32(RtlNtStatusToDosError(status), op);
}

// One request moves at most this much; callers go on with the rest.
inline DWORD Chunk(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

// A file time (a FILETIME, or a listing's LARGE_INTEGER) as its 100-ns ticks since 1601.
inline std::uint64_t Ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
inline std::uint64_t Ticks(const LARGE_INTEGER& time) {
  return static_cast<std::uint64_t>(time.QuadPart);
}

// A handle that is closed however the function or object that has it ends.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { Close(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.release();
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE release() { return std::exchange(handle_, nullptr); }

 private:
  void Close() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  HANDLE handle_ = nullptr;
};

// What CreateFileW and ReOpenFile return, with INVALID_HANDLE_VALUE as no handle.
inline UniqueHandle Opened(HANDLE handle) {
  return UniqueHandle(handle != INVALID_HANDLE_VALUE ? handle : nullptr);
}

// The listing's handle on an entry, in the form Entry carries it, and back.
std::shared_ptr<const EntryHandle> ShareEntryHandle(UniqueHandle handle);
inline HANDLE HandleOf(const EntryHandle& handle) {
  return reinterpret_cast<HANDLE>(handle.native());
}

// --- Which file an entry is (entry.cpp) ---

// Which kind of file ID a directory's listing gives: 128-bit where the system lists them
// (FileIdExtdDirectoryInfo; ReFS needs them, as its 64-bit IDs need not be unique), 64-bit
// elsewhere (FileIdBothDirectoryInfo: older systems, and wine). A file or directory is checked
// against the listing in the same kind.
enum class IdKind { k128, k64 };

FileIdentity IdentityOf(std::uint64_t volume, const FILE_ID_128& id);
FileIdentity IdentityOf(std::uint64_t volume, const LARGE_INTEGER& id);

// What GetFileInformationByHandle tells of an open file, and which file it is in one kind.
struct FileFacts {
  FileIdentity identity;
  BY_HANDLE_FILE_INFORMATION info;
};
Result<FileFacts> FactsOf(HANDLE handle, IdKind kind);

// Opens `name`, one name of the directory `dir`, by the directory's handle (NtCreateFile with
// it as the root), never by a path: nothing above the directory and no name but this one decides
// what is opened. Found without regard to letter case; `security` is given to a file it makes.
NTSTATUS OpenInDirectory(HANDLE dir, std::wstring& name, ACCESS_MASK access, ULONG attributes,
                         ULONG share, ULONG disposition, ULONG options, HANDLE& handle,
                         PSECURITY_DESCRIPTOR security = nullptr);

enum class Through { kItself, kLink };

// The attributes-only open of the entry `name` of `dir`, for `access`, which grants no data. As
// itself, a link or any other reparse point is opened as what it is; through the link, as what it
// leads to. A directory is refused (5).
Result<UniqueHandle> OpenAttributesOnly(HANDLE dir, std::wstring& name, ACCESS_MASK access,
                                        Through through);

// --- Who owns a file, and who may put names into a directory (entry.cpp) ---

// A security identifier, copied out of the descriptor it came in.
using Sid = std::vector<BYTE>;

// The owner of the file `handle` has open (which needs READ_CONTROL); empty when it cannot be
// told.
Sid OwnerOf(HANDLE handle);

// The token's user: the account the run is made as (empty if the token cannot be read).
const Sid& RunningUserSid();

// Whether `owner` is the user the run is made as: the token's user, or the owner the token gives
// the files it makes (the Administrators group for an elevated run).
bool IsRunningUser(const Sid& owner);

// Whether `owner` is the running user or one of the system's own accounts (LocalSystem, the
// Administrators group): the accounts that stand where root stands on POSIX.
bool IsRootOrRunningUser(const Sid& owner);

// Whether no other account than those may put a name into the directory `dir` has open (which
// needs READ_CONTROL), nor give itself the right to: the directory is theirs and its access list
// lets only them add, replace or re-permit. False when that cannot be told.
bool OnlyRootOrRunningUserMayWrite(HANDLE dir);

// What one listing of the directory `dir` learns of its entries beyond the listing's own record:
// links followed by the link rule, and the handles the visitor asks to have kept, through
// which the file is dated and its owner told. The directory's owner and access list are asked
// once a listing, and only when an entry needs them.
class ListedEntries {
 public:
  ListedEntries(HANDLE dir, IdKind kind) : dir_(dir), kind_(kind) {}

  // Completes `file`, listed as `name` of `kind` (kOrdinary or kLink) with the listing's time and
  // identity; with `keep`, opens the handle the visitor keeps. False for an entry that is no
  // ordinary file after all: a link the rule does not let the listing follow, or one to anything
  // but a file.
  bool Complete(std::wstring& name, EntryKind kind, bool keep, FoundFile& file);

 private:
  Result<UniqueHandle> OpenAsItself(std::wstring& name) const;
  bool FollowLink(std::wstring& name, HANDLE link, FoundFile& file);
  HANDLE DescriptorHandle() const;
  const Sid& DirectoryOwner();
  bool OnlyRootOrUserMayWrite();

  HANDLE dir_;
  IdKind kind_;
  bool ownerAsked_ = false;
  Sid owner_;
  bool privacyAsked_ = false;
  bool onlyRootOrUserMayWrite_ = false;
};

// --- The directory, the files and the locks ---

// A directory as the API takes it at any length: absolute, in the "\\?\" form, ending in '\'.
// An empty directory is the current one. Failed when it has no full path (directory.cpp).
Result<std::wstring> DirectoryForApi(std::string_view dir);

// What Host::OpenDirectory does on this host (directory.cpp).
Result<std::unique_ptr<Directory>> OpenHeldDirectory(const std::string& dir);

// What Directory::OpenDescription does for the directory `dir` has open, whose listing gives
// file IDs of `kind` (description_open.cpp). `onNetwork`: the file's write errors may show only
// when its data is flushed.
Result<std::unique_ptr<OpenFile>> OpenDescriptionIn(HANDLE dir, IdKind kind, bool onNetwork,
                                                    const Entry& entry, DescriptionAccess access);

// For tests alone: called before each look the description's open takes at a name in the
// directory (an open by name, a reopen that wine makes by the name, a reading of the directory),
// so that a test can rename the description in the very gap between two looks. Empty otherwise,
// and then costs nothing.
inline std::function<void()> beforeNameLook;

// What Host::OpenExisting does on this host (open_existing.cpp).
Result<std::unique_ptr<OpenFile>> OpenExistingFile(const std::string& path);

// The open file of this host, on `handle`, closed with it (file.cpp). `appending`: every write
// lands at the end of the file as it is then. `flushWrites`: on a volume that may report write
// errors only when the data is flushed.
std::unique_ptr<OpenFile> MakeOpenFile(UniqueHandle handle, bool appending = false,
                                       bool flushWrites = false);

// The lock file's name in the user's temporary directory (GetTempPathW).
inline constexpr wchar_t kLockFileName[] = L"veskar-turns.lock";

// The locks between one user's runs on one directory (lock.cpp): one lock file in the user's
// temporary directory, one byte of it for each directory (chosen by the directory's identity),
// locked shared or exclusive. Nobody else may open the file, so no stranger's lock keeps a run
// waiting, and runs on other directories lock other bytes and never wait for each other. The
// host has one; each is one handle on the file, opened at the first lock and kept, and stands
// for one run: locks taken through one handle do not keep each other out as those of two do.
class LockFile {
 public:
  // `pause` is called between two tries while another run has the byte (by default a wait of a
  // millisecond), so a test can see a run waiting.
  explicit LockFile(std::function<void()> pause = {});
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Locks the byte of the directory `directory`, waiting at most `patienceMs` for other runs to
  // release it. Null without a lock file of the user's own, or once the patience has run out.
  // The lock must go before this object does.
  std::unique_ptr<DirectoryLock> Lock(const FileIdentity& directory, LockKind kind, int patienceMs);

  // Whether Lock can lock at all: there is a lock file of the user's own.
  bool Available() { return Handle() != nullptr; }

 private:
  HANDLE Handle();

  std::function<void()> pause_;
  bool opened_ = false;  // tried to open at the first lock; file_ stays null where it did not
  UniqueHandle file_;
};

}  // namespace veskar::windows
