// The POSIX host: Linux first, any POSIX system with the *at() calls and futimens.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "platform/errno_error.h"
#include "platform/host.h"
#include "platform/posix/ascii_case.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_status.h"
#include "platform/posix/file_system.h"
#include "platform/posix/held_directory.h"
#include "platform/posix/open_existing.h"
#include "platform/posix/ordinary_file.h"
#include "platform/posix/path_descriptor.h"
#include "platform/posix/posix_file.h"
#include "platform/posix/proc.h"
#include "platform/posix/read_link.h"
#include "platform/posix/resolve_directory.h"

namespace veskar {
namespace {

using posix::Descriptor;
using posix::DirStream;
using posix::EqualIgnoringAsciiCase;
using posix::IdentityOf;
using posix::IsOrdinaryEntry;
using posix::IsReadOnly;
using posix::kHasPathDescriptors;
using posix::kPathOnly;
using posix::PosixFile;
using posix::ReadLinkAt;
using posix::ReportsWriteErrorsLate;
using posix::ResolveDirectory;
using posix::StampOf;

// Writes all of `text`; returns the errno that stopped it, or 0.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;  // nothing stored and no reason given
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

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

// Whether `path` names a file that could be run.
bool IsProgramFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The full path of `path`, links resolved, or empty.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  std::free(real);
  return result;
}

// The program's path from the name it was started under, as a shell would find it: a name with
// a '/' is a path (from the current directory when relative), any other is looked for in PATH.
std::string ProgramPathFromName(const std::string& invokedAs) {
  if (invokedAs.empty()) return {};
  if (invokedAs.find('/') != std::string::npos) {
    return IsProgramFile(invokedAs) ? RealPath(invokedAs) : std::string();
  }
  const char* searched = std::getenv("PATH");
  const std::string dirs = searched != nullptr ? searched : "/usr/local/bin:/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
    std::string candidate = dirs.substr(at, colon - at);
    candidate = candidate.empty() ? invokedAs : candidate + "/" + invokedAs;
    if (IsProgramFile(candidate)) return RealPath(candidate);
    at = colon + 1;
  }
  return {};
}

class PosixHost final : public Host {
 public:
  explicit PosixHost(const char* invokedAs) : invokedAs_(invokedAs != nullptr ? invokedAs : "") {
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
  }

  std::string ProgramPath() override {
    std::string path;
    if (posix::ProgramPathFromProc(path)) return path;
    return ProgramPathFromName(invokedAs_);
  }

  std::unique_ptr<Directory> OpenDirectory(const std::string& dir, DosError& error) override {
    return posix::OpenDirectory(dir, error);
  }

  std::unique_ptr<OpenFile> OpenExisting(const std::string& path, DosError& error) override {
    return posix::OpenExisting(path, error);
  }

  void ConsoleLine(std::string_view text, ConsoleColour colour) override {
    const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
      std::string line(text);
      line += "\r\n";
      WriteAll(STDERR_FILENO, line);
      return;
    }
    std::string line;
    if (colour == ConsoleColour::kLightRed) {
      line = "\x1b[91m";
      line += text;
      line += "\x1b[39m\r\n";
    } else {
      line = text;
      line += "\r\n";
    }
    WriteAll(tty, line);
    close(tty);
  }

  DosError StandardOutput(std::string_view text) override {
    return DosErrorFromErrno(WriteAll(STDOUT_FILENO, text), FileOp::kWrite);
  }

  void StandardError(std::string_view text) override { WriteAll(STDERR_FILENO, text); }

  void Wait(int milliseconds) override {
    struct timespec left {
      milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L
    };
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  void HoldSignals() override {
    sigset_t all;
    sigfillset(&all);
    for (int s : kFaultSignals) sigdelset(&all, s);
    sigprocmask(SIG_BLOCK, &all, &beforeHold_);
  }

  // What came meanwhile is delivered now: a break ends the run through its handler, any other
  // signal does what it would have done.
  void ReleaseSignals() override { sigprocmask(SIG_SETMASK, &beforeHold_, nullptr); }

 private:
  std::string invokedAs_;
  sigset_t beforeHold_{};
};

}  // namespace

Host& NativeHost(const char* invokedAs) {
  static PosixHost host(invokedAs);
  return host;
}

std::vector<std::string> CommandArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::vector<std::string_view> HelpOptions() {
  return {"--help", "-h"};
}

std::string_view TextLineEnd() {
  return "\n";
}

std::string_view ReferenceName() {
  return "veskar(1)";
}

char PathSeparator() {
  return '/';
}
bool IsPathSeparator(char c) {
  return c == '/';
}

}  // namespace veskar
