// The turns that runs on one directory take, on a lock of the running user's own: one lock
// file in the user's temporary directory, one byte of it for each directory (chosen by the
// directory's volume serial number and file ID), locked shared for a search and exclusive for
// an append. Nobody else may open the file, so no stranger's lock keeps a run waiting, and runs
// on other directories lock other bytes and never wait for each other.
#pragma once

#include "platform/host.h"
#include "platform/windows/win32.h"

namespace veskar::windows {

// The lock file's name in the user's temporary directory (GetTempPathW).
inline constexpr wchar_t kTurnLockName[] = L"veskar-turns.lock";

// How long a run waits for a turn: one held longer is a run that stopped.
inline constexpr DWORD kTurnPatienceMs = 5000;

class Turns {
 public:
  // The turns on the directory `identity` names. Nothing is opened yet.
  explicit Turns(const FileIdentity& identity, DWORD patienceMs = kTurnPatienceMs);
  ~Turns();
  Turns(const Turns&) = delete;
  Turns& operator=(const Turns&) = delete;

  // Takes the shared turn, or the exclusive one, waiting for it at most the patience; without
  // it the run goes on all the same. A turn already held is kept (the exclusive one stands for
  // the shared one too). True when the turn is held: false without a lock file of the user's own
  // or once the patience has run out.
  bool TakeShared();
  bool TakeExclusive();
  // Lets the shared turn go, or the exclusive one (which is also let go with the object).
  void EndShared();
  void EndExclusive();

 private:
  bool Take(bool exclusive);
  void Release();

  std::uint64_t offset_;
  DWORD patienceMs_;
  HANDLE file_ = nullptr;  // opened at the first turn; INVALID_HANDLE_VALUE where there is none
  enum class Held { kNone, kShared, kExclusive } held_ = Held::kNone;
};

}  // namespace veskar::windows
