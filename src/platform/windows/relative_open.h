// Opening an entry of a held directory by the directory's handle (NtCreateFile with the handle
// as the root), never by a path: nothing above the directory, and no name but this one, decides
// what is opened.
#pragma once

#include <winternl.h>

#include <string>

#include "platform/windows/win32.h"

namespace veskar::windows {

// Opens `name`, one name of the directory `dir`, found without regard to letter case, as
// NtCreateFile's arguments say; `security` is given to a file it makes. `handle` gets the open.
NTSTATUS OpenInDirectory(HANDLE dir, std::wstring& name, ACCESS_MASK access, ULONG attributes,
                         ULONG share, ULONG disposition, ULONG options, HANDLE& handle,
                         PSECURITY_DESCRIPTOR security = nullptr);

}  // namespace veskar::windows
