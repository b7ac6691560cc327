// The Windows host: the Win32 wide-character API. Texts are UTF-8 inside the program and
// become UTF-16 only at the API boundary; paths go to the API whole, in the "\\?\" form.
// This file wires the parts of platform/windows/ into NativeHost, and holds the conventions
// of the host.
#include <string>

#include "platform/host.h"
#include "platform/windows/console.h"
#include "platform/windows/directory_argument.h"
#include "platform/windows/open_existing.h"
#include "platform/windows/process.h"
#include "platform/windows/subdirectories.h"

namespace veskar {
namespace {

using namespace windows;

class WindowsHost final : public Host {
 public:
  WindowsHost() { SetUpProcess(); }

  std::string ProgramPath() override { return ModulePath(); }

  std::unique_ptr<Directory> OpenDirectory(const std::string& dir, DosError& error) override {
    return OpenHeldDirectory(dir, error);
  }

  std::unique_ptr<OpenFile> OpenExisting(const std::string& path, DosError& error) override {
    return OpenExistingFile(path, error);
  }

  void ConsoleLine(std::string_view text, ConsoleColour colour) override {
    console_.Line(text, colour);
  }
  DosError StandardOutput(std::string_view text) override { return WriteStandardOutput(text); }
  void StandardError(std::string_view text) override { WriteStandardError(text); }
  void Wait(int milliseconds) override { WaitFor(milliseconds); }
  int ErrorTerminalColumns() override { return ErrorConsoleColumns(); }
  std::int64_t Milliseconds() override { return TickMilliseconds(); }
  std::size_t HeldDirectoryLimit() override { return windows::HeldDirectoryLimit(); }

  void HoldSignals() override { HoldBreaks(); }
  void ReleaseSignals() override { ReleaseBreaks(); }

 private:
  Console console_;
};

}  // namespace

// The program's path always comes from GetModuleFileNameW: `invokedAs` is not needed.
Host& NativeHost(const char*) {
  static WindowsHost host;
  return host;
}

std::string_view TextLineEnd() {
  return "\r\n";
}

// The zip holds no manual page; its README lies beside the program.
std::string_view ReferenceName() {
  return "README.txt beside veskar.exe";
}

char PathSeparator() {
  return '\\';
}
bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace veskar
