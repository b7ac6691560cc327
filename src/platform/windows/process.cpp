#include "platform/windows/process.h"

#include "platform/windows/win32.h"

#include <shellapi.h>

#include "platform/host.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_command_line.h"

namespace veskar {
namespace windows {
namespace {

// Breaks arrive on a thread of their own; this lock orders them against the hold.
SRWLOCK breakLock = SRWLOCK_INIT;
bool breaksHeld = false;
bool breakPending = false;

[[noreturn]] void EndOnBreak() {
  TerminateProcess(GetCurrentProcess(), 255);
  for (;;) Sleep(INFINITE);
}

BOOL WINAPI OnBreak(DWORD) {
  AcquireSRWLockExclusive(&breakLock);
  if (!breaksHeld) EndOnBreak();
  breakPending = true;
  ReleaseSRWLockExclusive(&breakLock);
  // The release ends the run. Never returning keeps the default handler from ending it first,
  // also for the close of the console window, which waits a few seconds for this handler.
  for (;;) Sleep(INFINITE);
}

}  // namespace

void SetUpProcess() {
  // A drive that is not ready or a write-protected disk fails the call; nobody is asked.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetConsoleCtrlHandler(OnBreak, TRUE);
}

std::string ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return Narrow(path);
    }
    if (path.size() > 65536) return {};
    path.resize(path.size() * 2);
  }
}

void HoldBreaks() {
  AcquireSRWLockExclusive(&breakLock);
  breaksHeld = true;
  ReleaseSRWLockExclusive(&breakLock);
}

void ReleaseBreaks() {
  AcquireSRWLockExclusive(&breakLock);
  breaksHeld = false;
  if (breakPending) EndOnBreak();
  ReleaseSRWLockExclusive(&breakLock);
}

}  // namespace windows

// The wide command line, split as Windows programs split it (quotes group blanks), except that
// a quoted directory may end in a backslash.
std::vector<std::string> CommandArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(windows::Narrow(wide[i]));
  LocalFree(wide);
  return SplitQuotedDirectory(std::move(args));
}

std::vector<std::string_view> HelpOptions() {
  return {"--help", "-h", "/?"};
}

}  // namespace veskar
