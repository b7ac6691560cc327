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
#include "platform/posix/breaks.h"
#include "platform/posix/console.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_status.h"
#include "platform/posix/file_system.h"
#include "platform/posix/held_directory.h"
#include "platform/posix/open_existing.h"
#include "platform/posix/ordinary_file.h"
#include "platform/posix/path_descriptor.h"
#include "platform/posix/posix_file.h"
#include "platform/posix/proc.h"
#include "platform/posix/process.h"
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

class PosixHost final : public Host {
 public:
  explicit PosixHost(const char* invokedAs) : invokedAs_(invokedAs != nullptr ? invokedAs : "") {
    posix::TakeBreaks();
  }

  std::string ProgramPath() override { return posix::ProgramPath(invokedAs_); }

  std::unique_ptr<Directory> OpenDirectory(const std::string& dir, DosError& error) override {
    return posix::OpenDirectory(dir, error);
  }

  std::unique_ptr<OpenFile> OpenExisting(const std::string& path, DosError& error) override {
    return posix::OpenExisting(path, error);
  }

  void ConsoleLine(std::string_view text, ConsoleColour colour) override {
    posix::ConsoleLine(text, colour);
  }
  DosError StandardOutput(std::string_view text) override { return posix::StandardOutput(text); }
  void StandardError(std::string_view text) override { posix::StandardError(text); }
  void Wait(int milliseconds) override { posix::Wait(milliseconds); }

  void HoldSignals() override { posix::HoldSignals(beforeHold_); }
  void ReleaseSignals() override { posix::ReleaseSignals(beforeHold_); }

 private:
  std::string invokedAs_;
  sigset_t beforeHold_{};
};

}  // namespace

Host& NativeHost(const char* invokedAs) {
  static PosixHost host(invokedAs);
  return host;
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
