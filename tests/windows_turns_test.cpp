// The turns of runs on one directory, on the lock file of the running user's own: who waits
// for whom, and who never does.
#include <windows.h>
//
#include <aclapi.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/windows/ownership.h"
#include "platform/windows/turns.h"

namespace veskar::windows {
namespace {

// Directories by identity: two of one volume, one of another. Made of the process's ID, so
// that tests running at once in other processes take other bytes of the lock file.
const std::uint64_t kVolume = 0x5E5C0000'00000000u | GetCurrentProcessId();
const FileIdentity kArea{kVolume, 0, 77};
const FileIdentity kOtherArea{kVolume, 0, 78};
const FileIdentity kOtherVolume{kVolume + 1, 0, 77};

// How long the turns of a test wait: long enough for a turn that is free, short for one that
// is not.
constexpr DWORD kBriefly = 100;

TEST(WindowsTurns, AnAppendExcludesEveryOtherTurnOnItsDirectoryAndNoneElsewhere) {
  Turns append(kArea);
  ASSERT_TRUE(append.TakeExclusive());

  Turns search(kArea, kBriefly);
  Turns secondAppend(kArea, kBriefly);
  EXPECT_FALSE(search.TakeShared());  // a run that waited its patience out goes on without
  EXPECT_FALSE(secondAppend.TakeExclusive());
  for (const FileIdentity& elsewhere : {kOtherArea, kOtherVolume}) {
    Turns other(elsewhere, kBriefly);
    EXPECT_TRUE(other.TakeExclusive());
  }

  // The exclusive turn stands for a shared one of its own.
  EXPECT_TRUE(append.TakeShared());
}

TEST(WindowsTurns, SearchesShareTheirDirectoryAndKeepAnAppendWaitingUntilTheyEnd) {
  Turns first(kArea);
  Turns second(kArea, kBriefly);
  ASSERT_TRUE(first.TakeShared());
  EXPECT_TRUE(second.TakeShared());
  Turns append(kArea, kBriefly);
  EXPECT_FALSE(append.TakeExclusive());
  first.EndShared();
  second.EndShared();
  EXPECT_TRUE(append.TakeExclusive());
  // The exclusive turn outlasts the end of a search of its own.
  append.EndShared();
  EXPECT_FALSE(first.TakeShared());
}

TEST(WindowsTurns, WhenTheTurnIsFreeTheWaitingRunHasIt) {
  auto holder = std::make_unique<Turns>(kArea);
  ASSERT_TRUE(holder->TakeExclusive());
  Turns waiting(kArea);  // waits up to its full patience
  const HANDLE release = CreateThread(
      nullptr, 0,
      [](void* turns) -> DWORD {
        Sleep(200);
        delete static_cast<Turns*>(turns);
        return 0;
      },
      holder.release(), 0, nullptr);
  ASSERT_NE(release, nullptr);
  EXPECT_TRUE(waiting.TakeShared());
  WaitForSingleObject(release, INFINITE);
  CloseHandle(release);
}

// The lock file lies in the user's temporary directory, and lets the running user in (and the
// system, which wine adds), nobody else: no stranger can open it, and so none can lock it.
TEST(WindowsTurns, LockFileIsTheRunningUsersAlone) {
  Turns turns(kArea);
  ASSERT_TRUE(turns.TakeShared());
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  ASSERT_GT(n, 0u);
  const std::wstring path = std::wstring(temp, n) + kTurnLockName;
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                  nullptr, &list, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(IsRunningUser(
      Sid(static_cast<BYTE*>(owner), static_cast<BYTE*>(owner) + GetLengthSid(owner))));
  ASSERT_GT(list->AceCount, 0u);
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(list, i, &entry));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    PSID account = const_cast<DWORD*>(&allowed->SidStart);
    const Sid sid(static_cast<BYTE*>(account), static_cast<BYTE*>(account) + GetLengthSid(account));
    EXPECT_TRUE(sid == RunningUserSid() || IsWellKnownSid(account, WinLocalSystemSid)) << i;
  }
  LocalFree(descriptor);
}

}  // namespace
}  // namespace veskar::windows
