// A run over a collection (--recursive): the template read once, then every area of the walk
// surveyed and given its text as its own run would give it, a failing area stopping no other.
#pragma once

#include "platform/host.h"
#include "run/command_line.h"
#include "run/options.h"

namespace veskar {

// Returns the exit code: 0 when no area failed, else the error number of the first failure;
// 1 when the template cannot be found (after the cannot-find report, once).
int RunCollection(Host& host, const RunSettings& settings, const RunModes& modes);

}  // namespace veskar
