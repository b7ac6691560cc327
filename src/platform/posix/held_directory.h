// The directory a run holds from the survey to the append: its listing, its turns, the append's
// open.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace veskar::posix {

// As Host::OpenDirectory: resolves `dir` under the link rule and holds what it found.
std::unique_ptr<Directory> OpenDirectory(const std::string& dir, DosError& error);

}  // namespace veskar::posix
