// What an entry of a held directory is: opened by the directory's handle for its attributes
// only, as itself or through the link it is; which file it is; who owns it and who may put names
// into its directory (the security descriptors the link rule and the choice of the description
// ask); and what a listing adds to its own record: links followed by the link rule, and
// the handles kept for the description's names.
#include <aclapi.h>

#include <cstring>

#include "platform/windows/win32.h"
#include "platform/windows/write_grant.h"

namespace veskar::windows {

std::shared_ptr<const EntryHandle> ShareEntryHandle(UniqueHandle handle) {
  const auto close = [](EntryHandle::Native native) {
    CloseHandle(reinterpret_cast<HANDLE>(native));
  };
  return std::make_shared<const EntryHandle>(
      reinterpret_cast<EntryHandle::Native>(handle.release()), close);
}

NTSTATUS OpenInDirectory(HANDLE dir, std::wstring& name, ACCESS_MASK access, ULONG attributes,
                         ULONG share, ULONG disposition, ULONG options, HANDLE& handle,
                         PSECURITY_DESCRIPTOR security) {
  UNICODE_STRING text;
  text.Buffer = name.data();
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, dir, security);
  IO_STATUS_BLOCK io{};
  handle = nullptr;
  return NtCreateFile(&handle, access, &object, &io, nullptr, attributes, share, disposition,
                      options, nullptr, 0);
}

Result<UniqueHandle> OpenAttributesOnly(HANDLE dir, std::wstring& name, ACCESS_MASK access,
                                        Through through) {
  const ULONG asItself = through == Through::kItself ? FILE_OPEN_REPARSE_POINT : 0;
  HANDLE handle = nullptr;
  const NTSTATUS status = OpenInDirectory(
      dir, name, access, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
      FILE_NON_DIRECTORY_FILE | asItself | FILE_SYNCHRONOUS_IO_NONALERT, handle);
  if (!NT_SUCCESS(status))
    return Result<UniqueHandle>::Failure(StatusError(status, FileOp::kWrite));
  return UniqueHandle(handle);
}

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

Result<FileFacts> FactsOf(HANDLE handle, IdKind kind) {
  FileFacts facts;
  if (!GetFileInformationByHandle(handle, &facts.info)) {
    return Result<FileFacts>::Failure(LastError(FileOp::kOther));
  }
  if (kind == IdKind::k64) {
    LARGE_INTEGER id;
    id.HighPart = static_cast<LONG>(facts.info.nFileIndexHigh);
    id.LowPart = facts.info.nFileIndexLow;
    facts.identity = IdentityOf(facts.info.dwVolumeSerialNumber, id);
    return facts;
  }
  FILE_ID_INFO full;
  if (!GetFileInformationByHandleEx(handle, FileIdInfo, &full, sizeof full)) {
    return Result<FileFacts>::Failure(LastError(FileOp::kOther));
  }
  facts.identity = IdentityOf(full.VolumeSerialNumber, full.FileId);
  return facts;
}

// --- Owners and access lists ---

namespace {

Sid Copy(PSID sid) {
  const DWORD size = GetLengthSid(sid);
  Sid copy(size);
  CopySid(size, copy.data(), sid);
  return copy;
}

bool Equal(const Sid& a, PSID b) {
  return !a.empty() && IsValidSid(b) && EqualSid(const_cast<BYTE*>(a.data()), b);
}

// The token's user and the owner it gives new files, read once.
struct RunningUser {
  Sid user;
  Sid owner;
  Sid system;
  Sid administrators;

  RunningUser() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      user = TokenSid(token, TokenUser);
      owner = TokenSid(token, TokenOwner);
      CloseHandle(token);
    }
    system = WellKnown(WinLocalSystemSid);
    administrators = WellKnown(WinBuiltinAdministratorsSid);
  }

  static Sid TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) return {};
    const auto buffer = std::make_unique<std::uint64_t[]>(size / sizeof(std::uint64_t) + 1);
    if (!GetTokenInformation(token, kind, buffer.get(), size, &size)) return {};
    PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(buffer.get())->Owner;
    return Copy(sid);
  }

  static Sid WellKnown(WELL_KNOWN_SID_TYPE kind) {
    Sid sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(kind, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
  }
};

const RunningUser& TheRunningUser() {
  static const RunningUser user;
  return user;
}

bool IsTrusted(PSID sid) {
  const RunningUser& u = TheRunningUser();
  return Equal(u.user, sid) || Equal(u.owner, sid) || Equal(u.system, sid) ||
         Equal(u.administrators, sid);
}

// The accounts that stand for the owner in an access list: CREATOR OWNER, OWNER RIGHTS.
bool IsOwnerStandIn(PSID sid) {
  return IsWellKnownSid(sid, WinCreatorOwnerSid) || IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

}  // namespace

const Sid& RunningUserSid() {
  return TheRunningUser().user;
}

Sid OwnerOf(HANDLE handle) {
  PSID sid = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  Sid owner = sid != nullptr && IsValidSid(sid) ? Copy(sid) : Sid{};
  LocalFree(descriptor);
  return owner;
}

bool IsRunningUser(const Sid& owner) {
  const RunningUser& u = TheRunningUser();
  return !owner.empty() && (owner == u.user || owner == u.owner);
}

bool IsRootOrRunningUser(const Sid& owner) {
  return !owner.empty() && IsTrusted(const_cast<BYTE*>(owner.data()));
}

bool OnlyRootOrRunningUserMayWrite(HANDLE dir) {
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(dir, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      &owner, nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // No access list at all lets everybody do everything.
  bool only = owner != nullptr && IsTrusted(owner) && list != nullptr;
  for (DWORD i = 0; only && i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(list, i, &entry)) {
      only = false;
      break;
    }
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // Every allowing entry keeps its mask right after the header; the plain one its account
    // after that.
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID account = const_cast<DWORD*>(&allowed->SidStart);
    const bool trusted = header->AceType == ACCESS_ALLOWED_ACE_TYPE &&
                         (IsTrusted(account) || IsOwnerStandIn(account));
    if (LetsOthersWrite(header->AceType, header->AceFlags, allowed->Mask, trusted)) only = false;
  }
  LocalFree(descriptor);
  return only;
}

// --- What a listing adds to its records ---

namespace {

// The time and identity of the file `handle` has open, in `kind`, into `file`.
bool DateThrough(HANDLE handle, IdKind kind, FoundFile& file) {
  const Result<FileFacts> facts = FactsOf(handle, kind);
  if (!facts.ok()) return false;
  file.identity = facts->identity;
  file.modified = HostTimeFromTicks(Ticks(facts->info.ftLastWriteTime));
  return true;
}

}  // namespace

// The directory itself opened again to read its security descriptor; null where the access list
// does not let the run read it.
HANDLE ListedEntries::DescriptorHandle() const {
  const HANDLE handle =
      ReOpenFile(dir_, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 FILE_FLAG_BACKUP_SEMANTICS);
  return handle != INVALID_HANDLE_VALUE ? handle : nullptr;
}

const Sid& ListedEntries::DirectoryOwner() {
  if (!ownerAsked_) {
    ownerAsked_ = true;
    const UniqueHandle handle(DescriptorHandle());
    if (handle) owner_ = OwnerOf(handle.get());
  }
  return owner_;
}

bool ListedEntries::OnlyRootOrUserMayWrite() {
  if (!privacyAsked_) {
    privacyAsked_ = true;
    const UniqueHandle handle(DescriptorHandle());
    if (handle) onlyRootOrUserMayWrite_ = OnlyRootOrRunningUserMayWrite(handle.get());
  }
  return onlyRootOrUserMayWrite_;
}

// The entry opened as itself for its attributes and, where the access list allows, its owner.
Result<UniqueHandle> ListedEntries::OpenAsItself(std::wstring& name) const {
  Result<UniqueHandle> handle = OpenAttributesOnly(
      dir_, name, FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE, Through::kItself);
  if (handle.failed() && handle.error() == kAccessDenied) {
    handle = OpenAttributesOnly(dir_, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, Through::kItself);
  }
  return handle;
}

// The link rule among the files: a link is followed only where no other user could have
// put it, when it belongs to the running user or the system's own accounts and nobody else may
// put names into the directory. Then `file` gets the time and identity of the file it leads to,
// when that is a file. False for any other link, which is then no ordinary file at all.
bool ListedEntries::FollowLink(std::wstring& name, HANDLE link, FoundFile& file) {
  if (link == nullptr || !IsRootOrRunningUser(OwnerOf(link)) || !OnlyRootOrUserMayWrite()) {
    return false;
  }
  const Result<UniqueHandle> target =
      OpenAttributesOnly(dir_, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, Through::kLink);
  if (!target.ok()) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(target->get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return false;
  }
  file.viaLink = true;
  return DateThrough(target->get(), kind_, file);
}

// With a handle kept, the time and identity come from the handle, so that the file dated is the
// file the handle has open.
bool ListedEntries::Complete(std::wstring& name, EntryKind kind, bool keep, FoundFile& file) {
  const bool link = kind == EntryKind::kLink;
  Result<UniqueHandle> opened = link || keep ? OpenAsItself(name) : Result<UniqueHandle>::Absent();
  const HANDLE handle = opened.ok() ? opened->get() : nullptr;
  if (link && !FollowLink(name, handle, file)) return false;
  if (!keep || handle == nullptr) return true;
  if (!link) DateThrough(handle, kind_, file);
  const Sid owner = OwnerOf(handle);
  file.ownerTrusted = IsRunningUser(owner) || (!owner.empty() && owner == DirectoryOwner());
  file.handle = ShareEntryHandle(std::move(*opened));
  return true;
}

}  // namespace veskar::windows
