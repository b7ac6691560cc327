// The console and the standard streams: the cannot-find report's lines, the run-time error
// report, messages about veskar's own output, and the wait.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host.h"

namespace veskar::posix {

// As the Host functions of the same names.
void ConsoleLine(std::string_view text, ConsoleColour colour);
DosError StandardOutput(std::string_view text);
void StandardError(std::string_view text);
void Wait(int milliseconds);
int ErrorTerminalColumns();
std::int64_t Milliseconds();

}  // namespace veskar::posix
