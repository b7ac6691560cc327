// The subdirectories of a held directory, for a walk over a collection: found in the listing the
// survey makes anyway, and opened relative to the held directory's handle, one name at a time,
// never through a reparse point (a link, a junction, a mount point).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/windows/win32.h"

namespace veskar::windows {

// Whether a listed entry is a subdirectory a walk goes into: a directory that is no reparse
// point, neither hidden nor system, whose name does not begin with '.'.
bool IsWalkedDirectory(DWORD attributes, std::wstring_view name);

// Opens the entry `name` of the directory `dir` as a directory, relative to `dir`'s handle and
// as itself, for listing; it shares no deletion, so that it cannot be renamed or removed while
// it is held. Null with kNoError when there is no entry of that name or it is no directory;
// null with the error on any other failure. The caller checks that it is the directory listed.
HANDLE OpenSubdirectoryHandle(HANDLE dir, std::string_view name, DosError& error);

// Windows has no small limit of handles: a walk holds every directory on its way, which also
// keeps each of them where it is while the walk is below it.
std::size_t HeldDirectoryLimit();

}  // namespace veskar::windows
