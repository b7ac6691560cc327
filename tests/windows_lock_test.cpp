// The locks of runs on one directory, on the lock file of the running user's own: who waits for
// whom, and who never does. Each LockFile stands for one run, as another process's handle on the
// lock file does; the host's own is one of them.
#include "platform/windows/win32.h"
//
#include <aclapi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace veskar::windows {
namespace {

// Directories by identity: two of one volume, one of another. Made of the process's ID, so
// that tests running at once in other processes take other bytes of the lock file.
const std::uint64_t kVolume = 0x5E5C0000'00000000u | GetCurrentProcessId();
const FileIdentity kArea{kVolume, 0, 77};
const FileIdentity kOtherArea{kVolume, 0, 78};
const FileIdentity kOtherVolume{kVolume + 1, 0, 77};

// No patience at all: the lock is had at once or not at all. And a short one, which a run
// waits out before it goes on without the lock.
constexpr int kAtOnce = 0;
constexpr int kBriefly = 50;

TEST(WindowsLocks, AnExclusiveLockKeepsOutEveryOtherRunOnItsDirectoryAndNoneElsewhere) {
  LockFile appendingRun;
  const auto append = appendingRun.Lock(kArea, LockKind::kExclusive, kLockPatienceMs);
  ASSERT_NE(append, nullptr);

  LockFile otherRun;
  EXPECT_EQ(otherRun.Lock(kArea, LockKind::kShared, kBriefly), nullptr);
  EXPECT_EQ(otherRun.Lock(kArea, LockKind::kExclusive, kAtOnce), nullptr);
  for (const FileIdentity& elsewhere : {kOtherArea, kOtherVolume}) {
    EXPECT_NE(otherRun.Lock(elsewhere, LockKind::kExclusive, kAtOnce), nullptr);
  }
}

TEST(WindowsLocks, SharedLocksShareTheirDirectoryAndKeepAnExclusiveOneWaitingUntilTheyGo) {
  LockFile first;
  LockFile second;
  LockFile appending;
  auto firstLock = first.Lock(kArea, LockKind::kShared, kLockPatienceMs);
  auto secondLock = second.Lock(kArea, LockKind::kShared, kAtOnce);
  ASSERT_NE(firstLock, nullptr);
  EXPECT_NE(secondLock, nullptr);
  EXPECT_EQ(appending.Lock(kArea, LockKind::kExclusive, kAtOnce), nullptr);
  firstLock.reset();
  EXPECT_EQ(appending.Lock(kArea, LockKind::kExclusive, kAtOnce), nullptr);
  secondLock.reset();
  const auto appendLock = appending.Lock(kArea, LockKind::kExclusive, kAtOnce);
  EXPECT_NE(appendLock, nullptr);
  EXPECT_EQ(first.Lock(kArea, LockKind::kShared, kAtOnce), nullptr);
}

// A run that waits has the lock once the other run's lock goes, however late in its patience.
TEST(WindowsLocks, WhenTheLockIsFreeTheWaitingRunHasIt) {
  LockFile holder;
  auto held = holder.Lock(kArea, LockKind::kExclusive, kLockPatienceMs);
  ASSERT_NE(held, nullptr);
  const HANDLE waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(waiting, nullptr);
  LockFile waiter([&] {
    SetEvent(waiting);
    Sleep(1);
  });
  std::unique_ptr<DirectoryLock> got;
  std::thread run([&] { got = waiter.Lock(kArea, LockKind::kShared, 1 << 30); });
  WaitForSingleObject(waiting, INFINITE);
  held.reset();
  run.join();
  CloseHandle(waiting);
  EXPECT_NE(got, nullptr);
}

// The host takes its locks on directories by their identities, through one handle of its own
// that another run's locks meet; a lock is released when it goes.
TEST(WindowsLocks, TheHostLocksADirectoryByItsIdentity) {
  wchar_t base[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, base);
  ASSERT_GT(n, 0u);
  const std::wstring path =
      std::wstring(base, n) + L"veskar-lock-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  {
    Host& host = NativeHost();
    Result<std::unique_ptr<Directory>> dir = host.OpenDirectory(Narrow(path) + "\\");
    ASSERT_TRUE(dir.ok()) << dir.error();
    LockFile otherRun;
    auto lock = host.LockDirectory(**dir, LockKind::kExclusive);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(otherRun.Lock((*dir)->Identity(), LockKind::kShared, kAtOnce), nullptr);
    lock.reset();
    auto shared = host.LockDirectory(**dir, LockKind::kShared, kAtOnce);
    EXPECT_NE(shared, nullptr);
    EXPECT_NE(otherRun.Lock((*dir)->Identity(), LockKind::kShared, kAtOnce), nullptr);
    EXPECT_EQ(otherRun.Lock((*dir)->Identity(), LockKind::kExclusive, kAtOnce), nullptr);
  }
  RemoveDirectoryW(path.c_str());
}

// The lock file lies in the user's temporary directory, and lets the running user in (and the
// system, which wine adds), nobody else: no stranger can open it, and so none can lock it.
TEST(WindowsLocks, LockFileIsTheRunningUsersAlone) {
  LockFile run;
  ASSERT_NE(run.Lock(kArea, LockKind::kShared, kLockPatienceMs), nullptr);
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  ASSERT_GT(n, 0u);
  const std::wstring path = std::wstring(temp, n) + kLockFileName;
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
