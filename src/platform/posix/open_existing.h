// The template's open: an existing file for reading, its last name found without regard to case.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace veskar::posix {

// As Host::OpenExisting: links are followed, and only a regular file opens.
std::unique_ptr<OpenFile> OpenExisting(const std::string& path, DosError& error);

}  // namespace veskar::posix
