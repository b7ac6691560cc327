// The open of an existing file for reading, as the template is opened: its last name found
// without regard to letter case.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace veskar::windows {

// What Host::OpenExisting does on this host.
std::unique_ptr<OpenFile> OpenExistingFile(const std::string& path, DosError& error);

}  // namespace veskar::windows
