// The process: the breaks that end it and their hold, critical errors, the program's own path.
// The arguments and the help's spellings are host.h's CommandArguments and HelpOptions.
#pragma once

#include <string>

namespace veskar::windows {

// Called once, when the host is made: a drive that is not ready or a write-protected disk
// fails the call with nobody asked, and the console's control events become breaks.
void SetUpProcess();

// The full path of the running program file, or empty when the system does not tell it.
std::string ModulePath();

// Windows has no other signals than the console's control events, which are all breaks. While
// held, a break waits; on release, a break that came meanwhile ends the run with 255.
void HoldBreaks();
void ReleaseBreaks();

}  // namespace veskar::windows
