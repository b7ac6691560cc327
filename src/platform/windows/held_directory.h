// A directory the run holds open from the survey to the append: listed through its handle,
// and the append's file opened through it too, never by a path.
#pragma once

#include <memory>

#include "platform/host.h"
#include "platform/windows/win32.h"

namespace veskar::windows {

// The directory `handle` has open, held until the object goes (which closes the handle).
// `onNetwork`: its files may report write errors only when their data is flushed.
std::unique_ptr<Directory> HoldDirectory(HANDLE handle, bool onNetwork);

}  // namespace veskar::windows
