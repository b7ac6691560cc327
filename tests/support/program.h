// Runs the built veskar as a user would: its own process, no terminal, real files.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "support/area.h"

namespace veskar::test {

// Whether the program under test is a Windows build (veskar.exe, run under wine), which sees
// the test's directories through its Z: drive.
inline constexpr bool kWindowsProgram = VESKAR_TEST_WINDOWS;

// Whether the program under test is a Linux program of another machine, run under qemu-user,
// which answers some questions of the program itself (/proc/self/exe).
inline constexpr bool kQemuProgram = VESKAR_TEST_QEMU;

// The hosts a case belongs to: most run on both, some show what only one host has.
enum class Hosts { kBoth, kPosix, kWindows };
inline bool RunsOn(Hosts hosts) {
  return hosts == Hosts::kBoth || (hosts == Hosts::kWindows) == kWindowsProgram;
}

// A path of the test as the program under test names it: the same on POSIX; on Windows an
// absolute path gets the Z: drive and every '/' becomes '\\'.
std::string HostPath(std::string_view path);

// A time as the program's host keeps it: Windows file times are in 100-nanosecond steps.
HostTime AtHostPrecision(HostTime time);

struct RunResult {
  int exitCode = -1;  // -1 when the process was killed by a signal
  int killedBy = 0;   // the signal that killed it, or 0
  std::string out;
  std::string err;
};

// How a run ended and what it left of a file, in one line for one comparison: "exit 101,
// signal 0, out [...], err [...], file whole" (or "text appended" when the file is `before`
// with `text` at its end and its time, "file changed" when it is neither).
std::string Outcome(const RunResult& run, const FileState& after, const FileState& before,
                    const std::string& text);

struct RunOptions {
  std::string tz = "UTC0";
  // LC_ALL: wine takes the arguments and names of a Windows program in the locale's charset.
  std::string locale = "C";
  // argv[0] is a tool of this machine: it starts with no wrapper and no runner.
  bool tool = false;
  std::string cwd;  // empty: the test's own
  // More of the environment ("NAME=value"), after TZ and LC_ALL.
  std::vector<std::string> env;
  // The name the program is started under, when not its path (no wrapper or runner then).
  std::string argv0;
  // Runs in the child just before exec (limits, namespaces). Must only call async-safe code.
  std::function<void()> beforeExec;
  // The user the program runs as (its group the same number, no other groups), when not the
  // test's: the child changes to it after `beforeExec`, and ends with exit code 125 when it
  // cannot. Only root can; see support/other_user.h.
  std::optional<uid_t> user;
  // Once standard error holds `signalAfter`, `whenSeen` is called while the process runs on,
  // and then the process gets `signal`, if there is one.
  std::string signalAfter;
  std::function<void()> whenSeen;
  int signal = 0;
  // Or, with `signal` and no `signalAfter`, it gets it this long after it was started.
  std::chrono::microseconds signalDelay{0};
};

// Starts argv[0] with the rest as its arguments in a new session (so it has no terminal),
// with signals at their defaults, and waits for it. A Windows program starts through wine,
// another machine's Linux program through qemu-user (WithRunner). When VESKAR_TEST_WRAPPER is
// set (for example to "valgrind --error-exitcode=99 --leak-check=full -q"), its words come first.
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// A Windows program's rename of `from` to `to` (MoveFileExW, replacing nothing), made from
// inside wine where Windows's sharing rules hold: the Windows error, or 0 once it moved.
unsigned long RenameAsWindowsProgram(const std::string& from, const std::string& to);

// The command that starts argv[0] with the rest as its arguments on this machine: through the
// program's runner (wine, qemu-user) where it has one.
std::vector<std::string> WithRunner(const std::vector<std::string>& argv);

// The words of VESKAR_TEST_WRAPPER, empty when the program runs on its own.
std::vector<std::string> TestWrapper();

// A Windows program that starts a command line exactly as given (support/start_command_line.cpp),
// or empty when the program under test is no Windows program.
std::string CommandStarter();

// The path of the veskar the build made.
std::string BuiltProgram();

// A copy of the built program, under a name of our choosing (a Windows program's gets ".exe"
// unless it has it), in a directory of its own (below $TMPDIR, or below `parent`), with or
// without a template beside it.
class Installation {
 public:
  explicit Installation(std::string_view programName = "veskar", const std::string& parent = {});

  void SetTemplate(std::string_view bytes) const;
  std::string TemplatePath() const { return dir_ / "VESKAR.CTL"; }
  // The program's directory as the program names it, with its trailing separator.
  std::string ProgramDir() const { return HostPath(dir_.path() + "/"); }
  const std::string& program() const { return program_; }
  // What a run of this program writes to standard error when it cannot open its template: a
  // line holding a blank, then the line naming the file it looked for.
  std::string CannotFindReport() const {
    return " \r\nError! Can not find:  " + ProgramDir() + "VESKAR.CTL\r\n";
  }
  // A file of the program's directory, for the test to work on.
  std::string FilePath(std::string_view name) const { return dir_ / name; }

  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) const;
  // Starts `count` runs with `args` and `options` at once, each from a process of its own (as cron
  // jobs that overlap, or xargs -P, start them), and waits for all of them.
  std::vector<RunResult> RunAtOnce(int count, const std::vector<std::string>& args,
                                   const RunOptions& options = {}) const;

 private:
  TempDir dir_;
  std::string program_;
};

}  // namespace veskar::test
