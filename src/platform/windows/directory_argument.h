// The directory argument as the API takes it, and the directory it names opened and held.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace veskar::windows {

// A directory as the API takes it at any length: absolute, in the "\\?\" form, ending in '\'.
// An empty directory is the current one. False (GetLastError tells why) if it has no full path.
bool DirectoryForApi(std::string_view dir, std::wstring& apiDir);

// Opens the directory `dir` names and holds it. It is held without FILE_SHARE_DELETE: while
// the run holds it, it can be neither renamed nor removed, and so neither replaced. Whatever
// cannot be opened as a directory counts as not there.
std::unique_ptr<Directory> OpenHeldDirectory(const std::string& dir, DosError& error);

}  // namespace veskar::windows
