// The POSIX host: Linux first, any POSIX system with the *at() calls and futimens. What only
// Linux has is behind linux.h (linux.cpp; portable.cpp elsewhere); the locks between runs use
// locks of open file descriptions where the system has them, and none elsewhere. This file is the
// Host object itself: the directory argument, the console and the standard streams, breaks and
// held signals, the program's path, the conventions and the local time.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/errno_error.h"
#include "platform/posix/linux.h"
#include "platform/posix/posix.h"

namespace veskar {
namespace posix {
namespace {

// --- Breaks and held signals ---------------------------------------------------------------------

const int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Signals that report a fault of the program itself: holding them back is not possible.
const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

extern "C" void EndOnBreak(int) {
  _exit(255);
}

// Makes every break end the run with 255, unless the caller has us ignore it; a lost console
// and a file-size limit become ordinary failures with their numbers, and the signal of a broken
// lease (SIGIO) is ignored.
void TakeBreaks() {
  struct sigaction action {};
  action.sa_handler = EndOnBreak;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  sigset_t breaks;
  sigemptyset(&breaks);
  for (int s : kBreakSignals) {
    sigaddset(&breaks, s);
    // A break the caller has us ignore (nohup, a background job of a script) stays ignored.
    struct sigaction inherited {};
    if (sigaction(s, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  // A break that the caller blocked would never end the run: take it as it comes.
  sigprocmask(SIG_UNBLOCK, &breaks, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // Another program opening the description breaks the append's write lease, which sends SIGIO:
  // it must not end the run once the held signals are released. The lease ends right after the
  // time is back anyway.
  signal(SIGIO, SIG_IGN);
}

// --- The console and the standard streams --------------------------------------------------------

// Writes all of `text`: 0, or -errno of the write that stopped it.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed();
    if (n == 0) return -ENOSPC;  // nothing stored and no reason given
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// --- The program's path --------------------------------------------------------------------------

// Whether `path` names a file that could be run.
bool IsProgramFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's path from the name it was started under, as a shell would find it: a name with
// a '/' is a path (from the current directory when relative), any other is looked for in PATH.
std::string ProgramPathFromName(const std::string& invokedAs) {
  if (invokedAs.empty()) return {};
  if (invokedAs.find('/') != std::string::npos) {
    return IsProgramFile(invokedAs) ? ResolvedPathOf(invokedAs) : std::string();
  }
  const char* searched = std::getenv("PATH");
  const std::string dirs = searched != nullptr ? searched : "/usr/local/bin:/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
    std::string candidate = dirs.substr(at, colon - at);
    candidate = candidate.empty() ? invokedAs : candidate + "/" + invokedAs;
    if (IsProgramFile(candidate)) return ResolvedPathOf(candidate);
    at = colon + 1;
  }
  return {};
}

// Raises the soft limit of open descriptors to the hard one: a walk may then hold more of a deep
// collection's directories open instead of finding them again.
void RaiseDescriptorLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

class PosixHost final : public Host {
 public:
  explicit PosixHost(const char* invokedAs)
      : invokedAs_(invokedAs != nullptr ? invokedAs : ""), locks_(session_.user()) {
    TakeBreaks();
    RaiseDescriptorLimit();
  }

  const Conventions& conventions() const override { return conventions_; }

  std::string ProgramPath() override {
    std::string path;
    if (ProgramPathFromProc(path) == 0) return path;
    return ProgramPathFromName(invokedAs_);
  }

  Result<std::unique_ptr<Directory>> OpenDirectory(const std::string& dir) override {
    using DirectoryResult = Result<std::unique_ptr<Directory>>;
    const int resolved = ResolveDirectory(session_.user(), dir);
    // Nothing there, no directory, or a link the link rule does not follow.
    if (resolved == -ENOENT || resolved == -ENOTDIR || resolved == -ELOOP) {
      return DirectoryResult::Absent();
    }
    if (resolved < 0) return DirectoryResult::Failure(DosErrorFromErrno(-resolved, FileOp::kRead));
    Descriptor fd(resolved);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
      return DirectoryResult::Failure(DosErrorFromErrno(errno, FileOp::kRead));
    }
    return DirectoryOn(session_, fd.Release(), st);
  }

  std::size_t DirectoryLimit() override {
    // Each directory holds one descriptor; what the limit leaves above a few is for them, and no
    // more than 32 (a walk that deep finds the rest again).
    constexpr rlim_t kMost = 32;
    constexpr rlim_t kKeptForTheRest = 16;  // standard streams, the append, the lock file, /proc
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMost;
    if (limit.rlim_cur <= kKeptForTheRest) return 0;
    return static_cast<std::size_t>(std::min<rlim_t>(kMost, limit.rlim_cur - kKeptForTheRest));
  }

  Result<std::unique_ptr<OpenFile>> OpenExisting(const std::string& path) override {
    return OpenExistingFile(path);
  }

  std::unique_ptr<DirectoryLock> LockDirectory(const Directory& dir, LockKind kind,
                                               int patienceMs) override {
    return locks_.Lock(dir.Identity(), kind, patienceMs);
  }

  bool LocksBetweenRuns() override { return locks_.Available(); }

  FileStamp LocalStamp(const HostTime& time) override {
    struct tm tm {};
    const time_t seconds = static_cast<time_t>(time.seconds);
    if (localtime_r(&seconds, &tm) == nullptr) return seconds < 0 ? kFirstStamp : kLastStamp;
    // The year is clamped as tm_year, before 1900 is added: from the year 2^31 on, the sum would
    // overflow an int.
    if (tm.tm_year < 1980 - 1900) return kFirstStamp;
    if (tm.tm_year > 2107 - 1900) return kLastStamp;
    const auto field = [](int value) { return static_cast<std::uint16_t>(value); };
    return PackStamp(DateParts{field(tm.tm_year + 1900), field(tm.tm_mon + 1), field(tm.tm_mday),
                               field(tm.tm_hour), field(tm.tm_min), field(tm.tm_sec)});
  }

  void ConsoleLine(std::string_view text, ConsoleColour colour) override {
    const Descriptor tty(open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC));
    std::string line;
    if (tty.get() >= 0 && colour == ConsoleColour::kLightRed) {
      line = "\x1b[91m";
      line += text;
      line += "\x1b[39m";
    } else {
      line = text;
    }
    line += "\r\n";
    WriteAll(tty.get() >= 0 ? tty.get() : STDERR_FILENO, line);
  }

  DosError StandardOutput(std::string_view text) override {
    return DosErrorFromErrno(-WriteAll(STDOUT_FILENO, text), FileOp::kWrite);
  }

  void StandardError(std::string_view text) override { WriteAll(STDERR_FILENO, text); }

  bool OutputIsTerminal() override { return isatty(STDOUT_FILENO) == 1; }

  int ErrorTerminalColumns() override {
    if (isatty(STDERR_FILENO) != 1) return 0;
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
  }

  void Wait(int milliseconds) override {
    struct timespec left {
      milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L
    };
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  std::int64_t Milliseconds() override {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }

  void HoldSignals() override {
    sigset_t all;
    sigfillset(&all);
    for (int s : kFaultSignals) sigdelset(&all, s);
    sigprocmask(SIG_BLOCK, &all, &beforeHold_);
  }

  // What came meanwhile is delivered now, a break ending the run through its handler, any other
  // signal doing what it would have done.
  void ReleaseSignals() override { sigprocmask(SIG_SETMASK, &beforeHold_, nullptr); }

 private:
  // What users of a POSIX system expect: the help options, the line end, the manual page, '/',
  // names that match only exactly.
  const Conventions conventions_{{"--help", "-h"}, "\n", "veskar(1)", '/', "/", false};
  std::string invokedAs_;
  Session session_;
  LockFile locks_;
  sigset_t beforeHold_{};
};

}  // namespace
}  // namespace posix

Host& NativeHost(const char* invokedAs) {
  // Never destroyed: the lock file and /proc's directory close with the process, not with two
  // calls more at its end.
  static posix::PosixHost& host = *new posix::PosixHost(invokedAs);
  return host;
}

std::vector<std::string> CommandArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace veskar
