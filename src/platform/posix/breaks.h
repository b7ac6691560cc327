// Breaks and held signals: Ctrl-C and its kin end the run with 255, except while signals are
// held, when they wait for the release.
#pragma once

#include <signal.h>

namespace veskar::posix {

// Makes every break end the run with 255, unless the caller has us ignore it; a lost console
// and a file-size limit become ordinary failures with their numbers, and the signal of a broken
// lease (SIGIO) is ignored.
void TakeBreaks();

// Keeps back every signal that can be held; `before` gets the mask to set back.
void HoldSignals(sigset_t& before);

// Sets `before` back: what came meanwhile is delivered now, a break ending the run through its
// handler, any other signal doing what it would have done.
void ReleaseSignals(const sigset_t& before);

}  // namespace veskar::posix
