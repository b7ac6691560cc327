#include "platform/posix/breaks.h"

#include <unistd.h>

namespace veskar::posix {
namespace {

const int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Signals that report a fault of the program itself: holding them back is not possible.
const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

extern "C" void EndOnBreak(int) {
  _exit(255);
}

sigset_t BreakSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kBreakSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

void TakeBreaks() {
  struct sigaction action {};
  action.sa_handler = EndOnBreak;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  for (int s : kBreakSignals) {
    // A break the caller has us ignore (nohup, a background job of a script) stays ignored.
    struct sigaction inherited {};
    if (sigaction(s, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  // A break that the caller blocked would never end the run: take it as it comes.
  const sigset_t breaks = BreakSet();
  sigprocmask(SIG_UNBLOCK, &breaks, nullptr);
  // A lost console or a file-size limit must be an ordinary failure with its number.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // Another program opening the description breaks the append's write lease, which sends SIGIO: it
  // must not end the run once the held signals are let go. The lease ends right after the time
  // is back anyway.
  signal(SIGIO, SIG_IGN);
}

void HoldSignals(sigset_t& before) {
  sigset_t all;
  sigfillset(&all);
  for (int s : kFaultSignals) sigdelset(&all, s);
  sigprocmask(SIG_BLOCK, &all, &before);
}

void ReleaseSignals(const sigset_t& before) {
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace veskar::posix
