// A directory the run holds open from the survey to the append: listed through its handle, the
// entries of the description's name held from the listing on, the links among its files
// followed by the link rule only, the turns taken (windows/turns.h), and the append's file
// opened through the search's hold on it, never by a path.
#pragma once

#include <memory>

#include "platform/host.h"
#include "platform/windows/win32.h"

namespace veskar::windows {

// The directory `handle` has open, held until the object goes (which closes the handle).
// `onNetwork`: its files may report write errors only when their data is flushed.
std::unique_ptr<Directory> HoldDirectory(HANDLE handle, bool onNetwork);

}  // namespace veskar::windows
