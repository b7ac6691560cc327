// The POSIX host: Linux first, any POSIX system with the *at() calls and futimens. This file
// wires the parts of src/platform/posix/ into NativeHost. What only Linux has sits in the
// linux_* files (/proc, the file system types of statfs, write leases, openat2) and in
// path_descriptor.h (O_PATH); another POSIX system builds the portable_* files instead, and names
// its own modification time field in file_status.h. The turns (run_turns.cpp) use locks of open
// file descriptions where the system has them, and none elsewhere.
#include <signal.h>

#include <string>

#include "platform/host.h"
#include "platform/posix/breaks.h"
#include "platform/posix/console.h"
#include "platform/posix/held_directory.h"
#include "platform/posix/open_existing.h"
#include "platform/posix/process.h"
#include "platform/posix/subdirectories.h"

namespace veskar {
namespace {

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
  int ErrorTerminalColumns() override { return posix::ErrorTerminalColumns(); }
  std::int64_t Milliseconds() override { return posix::Milliseconds(); }
  std::size_t HeldDirectoryLimit() override { return posix::HeldDirectoryLimit(); }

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

}  // namespace veskar
