// The console and the standard streams: the coloured console line, standard output and error,
// and the wait.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host.h"
#include "platform/windows/win32.h"

namespace veskar::windows {

// The console of the run: straight to the screen, not through the redirectable streams.
class Console {
 public:
  // On the console when there is one; without (CONOUT$ does not open) on standard error,
  // uncoloured.
  void Line(std::string_view text, ConsoleColour colour);

 private:
  // The colours of the console at the first console line of the run: the report's lines take
  // theirs from the cell under the cursor then, and the console's own is set back after each.
  bool coloursTaken_ = false;
  bool hasColours_ = false;
  WORD startColour_ = 0;
  WORD consoleColour_ = 0;
};

// Writes all of `text` to standard output; returns the error that stopped the write.
DosError WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);
void WaitFor(int milliseconds);
// The width of the console standard error writes to, or 0 when it writes to none.
int ErrorConsoleColumns();
std::int64_t TickMilliseconds();

}  // namespace veskar::windows
