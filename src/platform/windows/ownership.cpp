/*
 * Answers who owns an open file or directory and whether accounts other than a few accepted ones
 * may write to it. The accounts to compare with are read from the process token and the system on
 * first use, then kept for the whole run. An account that could not be read stays empty and
 * matches nobody, so a failed lookup makes the answers stricter.
 */
#include "platform/windows/ownership.h"

#include <aclapi.h>

#include <cstring>
#include <memory>

#include "platform/windows/write_grant.h"

namespace veskar::windows {
namespace {

Sid Copy(PSID sid) {
  const DWORD size = GetLengthSid(sid);
  Sid copy(size);
  CopySid(size, copy.data(), sid);
  return copy;
}

bool Equal(const Sid& a, PSID b) {
  // The empty test comes first because EqualSid needs two valid SIDs, and a failed lookup leaves
  // `a` without any bytes.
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
    // Whole 64-bit words align the structure at the buffer's start; the extra one covers the
    // rounding down: 44 bytes give 5 + 1 words, 48 bytes.
    const auto buffer = std::make_unique<std::uint64_t[]>(size / sizeof(std::uint64_t) + 1);
    if (!GetTokenInformation(token, kind, buffer.get(), size, &size)) return {};
    PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(buffer.get())->Owner;
    // The SID lies inside `buffer`, which goes at the return, so its bytes are copied out.
    return Copy(sid);
  }

  static Sid WellKnown(WELL_KNOWN_SID_TYPE kind) {
    Sid sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(kind, nullptr, sid.data(), &size)) return {};
    // Cut to the length in use, so that no unused bytes remain behind the SID.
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

bool OwnerOf(HANDLE handle, Sid& owner) {
  PSID sid = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool known = sid != nullptr && IsValidSid(sid);
  // `sid` points into the descriptor and must be copied before LocalFree; on failure `owner` keeps
  // its old value.
  if (known) owner = Copy(sid);
  LocalFree(descriptor);
  return known;
}

bool IsRunningUser(const Sid& owner) {
  const RunningUser& u = TheRunningUser();
  // Without the empty test, an unknown owner would equal a user whose own lookup failed.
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
  // The loop ends at the first entry that fails, and is not entered when the owner or the missing
  // list has already decided.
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

}  // namespace veskar::windows
