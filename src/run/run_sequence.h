// One run, from the command line to the restored stamp.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

namespace veskar {

// Runs the survey, the template and the append in that order; returns the exit code.
int RunVeskar(Host& host, const std::vector<std::string>& args);

}  // namespace veskar
