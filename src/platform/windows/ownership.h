// Who owns a file, and who may put names into a directory: what the link rule and the choice
// of the description ask of Windows's security descriptors.
#pragma once

#include <vector>

#include "platform/windows/win32.h"

namespace veskar::windows {

// A security identifier, copied out of the descriptor it came in.
using Sid = std::vector<BYTE>;

// The owner of the file `handle` has open (which needs READ_CONTROL); false when it cannot be
// told.
bool OwnerOf(HANDLE handle, Sid& owner);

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

}  // namespace veskar::windows
