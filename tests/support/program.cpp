/*
 * Starts the program under test, or a tool, in a child process with a controlled environment and
 * collects its output, exit code and fatal signal. Installation puts the program into a directory
 * of its own and sends its runs through RunProgram, which adds the wrapper and the runner to the
 * command line. RunProgram blocks until the child has ended, so RunAtOnce forks one helper process
 * for each run and gets the results back through pipes. Tests can act in the middle of a run by a
 * delay or by a text seen on standard error.
 */
#include "support/program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace veskar::test {

std::string BuiltProgram() {
  return VESKAR_PROGRAM;
}

std::string HostPath(std::string_view path) {
  std::string host(path);
  if (!kWindowsProgram) return host;
  for (char& c : host) {
    if (c == '/') c = '\\';
  }
  // For a Windows program "/tmp/a" becomes "Z:\tmp\a", since wine shows the root of this machine
  // as drive Z:. A relative path only has its separators changed.
  return path.substr(0, 1) == "/" ? "Z:" + host : host;
}

HostTime AtHostPrecision(HostTime time) {
  // Cuts down to whole 100 ns steps: 123456789 becomes 123456700.
  if (kWindowsProgram) time.nanoseconds -= time.nanoseconds % 100;
  return time;
}

std::string CommandStarter() {
  return VESKAR_COMMAND_STARTER;
}

std::vector<std::string> TestWrapper() {
  std::vector<std::string> words;
  const char* wrapper = std::getenv("VESKAR_TEST_WRAPPER");
  std::istringstream text(wrapper != nullptr ? wrapper : "");
  // Words are split at white space alone; quotes have no meaning here.
  for (std::string word; text >> word;) words.push_back(word);
  if (!words.empty() && words[0].find('/') == std::string::npos) {
    // The child gets no PATH, so the wrapper is looked up here.
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(path, dir, ':');) {
      if (access((dir + "/" + words[0]).c_str(), X_OK) == 0) {
        words[0] = dir + "/" + words[0];
        break;
      }
    }
  }
  return words;
}

std::vector<std::string> WithRunner(const std::vector<std::string>& argv) {
  std::vector<std::string> command;
  const std::string runner = VESKAR_PROGRAM_RUNNER;
  // The runner is one word, even if its path holds blanks.
  if (!runner.empty()) command.push_back(runner);
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

namespace {

// `err` without the lines valgrind adds of its own that are no error of the program: notes such
// as "--1234-- WARNING: unhandled amd64-linux syscall: 437" (openat2, which valgrind 3.19 does
// not know; the program then does without it). Its error reports ("==1234== ...") stay, and
// make the exit code 99.
std::string WithoutWrapperNotes(const std::string& err) {
  std::string kept;
  for (std::size_t at = 0; at < err.size();) {
    // A last line without a line end is taken whole: find gives npos, and min makes that the last
    // byte.
    const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    const std::string_view line(err.data() + at, end - at);
    std::size_t digits = 2;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) {
      ++digits;
    }
    // In "--1234-- WARNING" the digits end at 6, where "-- " has to follow. A line such as
    // "--help" has no digits and is kept. The test of digits comes before the second substr, which
    // would throw on a line of one byte, where 2 is past the end.
    const bool note = line.substr(0, 2) == "--" && digits > 2 && line.substr(digits, 3) == "-- ";
    if (!note) kept.append(line);
    at = end;
  }
  return kept;
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps these descriptors out of programs started by other forks; the copies dup2
  // makes in the child do not have the flag and so survive execve.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  // A tool of this machine starts as it is; the program under test may have a wrapper and a runner.
  std::vector<std::string> command = options.tool ? std::vector<std::string>() : TestWrapper();
  const std::vector<std::string> started = options.tool ? argv : WithRunner(argv);
  command.insert(command.end(), started.begin(), started.end());
  std::vector<char*> args;
  // These pointers go into the strings of `command`, which must not change from here until the
  // fork.
  for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const char* file = args[0];
  if (!options.argv0.empty()) {
    // Only the name the program sees is replaced, while `file` is still what gets executed. With a
    // wrapper or a runner in front, args[0] would be theirs, so that is refused.
    if (command.size() != argv.size()) throw std::runtime_error("argv0 with a wrapper");
    args[0] = const_cast<char*>(options.argv0.c_str());
  }
  std::string tz = "TZ=" + options.tz;
  std::string locale = "LC_ALL=" + options.locale;
  // This is the whole environment of the child: nothing of the test's own, such as PATH or HOME,
  // is passed on unless options.env names it.
  std::vector<char*> env{tz.data(), locale.data()};
  for (const std::string& e : options.env) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // In a session of its own the child has no controlling terminal, and signals typed at the
    // test's terminal do not reach it.
    setsid();
    // Blocked and ignored signals stay so across execve, so both are put back to the default;
    // otherwise a signal the test sends could have no effect.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    // The program gets standard input, output and error and nothing else of ours.
    close_range(STDERR_FILENO + 1, ~0u, 0);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // Runs before the change of user, so it still has the test's own rights.
    if (options.beforeExec) options.beforeExec();
    // The groups go first: once the user id is given up, the process may no longer change them.
    if (const std::optional<uid_t> user = options.user;
        user && (setgroups(0, nullptr) != 0 || setresgid(*user, *user, *user) != 0 ||
                 setresuid(*user, *user, *user) != 0)) {
      _exit(125);
    }
    execve(file, args.data(), env.data());
    _exit(127);
  }
  // The parent has to give up its write ends, or the reads below would never see the end of the
  // output.
  close(outPipe[1]);
  close(errPipe[1]);

  RunResult result;
  bool signalled = false;
  bool seen = false;
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    // A wait has a limit only while a signal by delay is still to be sent. After that, or with
    // signalAfter set, ppoll waits until a pipe has something.
    const bool timed = !signalled && options.signal != 0 && options.signalAfter.empty();
    struct timespec wait {};
    if (timed) {
      const auto left = std::max(std::chrono::nanoseconds(0),
                                 start + options.signalDelay - std::chrono::steady_clock::now());
      wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
      wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
    }
    const int ready = ppoll(fds, 2, timed ? &wait : nullptr, nullptr);
    if (timed && std::chrono::steady_clock::now() >= start + options.signalDelay) {
      kill(pid, options.signal);
      signalled = true;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // ppoll passes over a negative descriptor, so the other pipe is read on alone. The loop
        // ends when both are closed, which includes copies held by processes the child has
        // started.
        fds[i].fd = -1;
        --open;
      }
    }
    // The whole of standard error so far is searched, so a text split between two reads is found
    // too. `seen` makes this happen once, and whenSeen has returned before the signal is sent.
    if (!seen && !options.signalAfter.empty() &&
        result.err.find(options.signalAfter) != std::string::npos) {
      seen = true;
      if (options.whenSeen) options.whenSeen();
      if (options.signal != 0) {
        kill(pid, options.signal);
        signalled = true;
      }
    }
  }
  int status = 0;
  // The child is reaped only here, so the pid used by kill above cannot have passed to another
  // process.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.killedBy = WTERMSIG(status);
  if (!options.tool && !TestWrapper().empty()) result.err = WithoutWrapperNotes(result.err);
  return result;
}

std::string Outcome(const RunResult& run, const FileState& after, const FileState& before,
                    const std::string& text) {
  // The unchanged file is tested first, so with an empty `text` the answer is "file whole". Bytes
  // and time both count: appended text with another time gives "file changed".
  const std::string file = after == before ? "file whole"
                           : after == FileState{before.bytes + text, before.modified}
                               ? "text appended"
                               : "file changed";
  return "exit " + std::to_string(run.exitCode) + ", signal " + std::to_string(run.killedBy) +
         ", out [" + run.out + "], err [" + run.err + "], " + file;
}

unsigned long RenameAsWindowsProgram(const std::string& from, const std::string& to) {
  const RunResult run = RunProgram({VESKAR_ENTRY_RENAMER, HostPath(from), HostPath(to)});
  // Exit codes 0 and 1 both come with a number on standard output, which is the result; another
  // code means the helper gave no answer.
  if (run.exitCode != 0 && run.exitCode != 1) throw std::runtime_error("rename: " + run.err);
  return std::stoul(run.out);
}

namespace {

void CopyProgram(const std::string& from, const std::string& to) {
  // A hard link shares its file with the built program, so writing to it in place would change
  // that too. Where no link can be made, for instance on another file system, the bytes are copied
  // and the mode is set by hand.
  if (link(from.c_str(), to.c_str()) == 0) return;
  WriteFile(to, ReadFile(from));
  if (chmod(to.c_str(), 0755) != 0) throw std::runtime_error("chmod " + to);
}

std::string ProgramFileName(std::string_view name) {
  std::string file(name);
  if (!kWindowsProgram) return file;
  std::string end = file.size() >= 4 ? file.substr(file.size() - 4) : std::string();
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // "VESKAR.EXE" stays as it is and "vk" becomes "vk.exe"; the comparison ignores case.
  return end == ".exe" ? file : file + ".exe";
}

}  // namespace

Installation::Installation(std::string_view programName, const std::string& parent)
    : dir_(parent), program_(dir_ / ProgramFileName(programName)) {
  CopyProgram(BuiltProgram(), program_);
}

void Installation::SetTemplate(std::string_view bytes) const {
  WriteFile(TemplatePath(), bytes);
}

RunResult Installation::Run(const std::vector<std::string>& args, const RunOptions& options) const {
  std::vector<std::string> argv{program_};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, options);
}

std::vector<RunResult> Installation::RunAtOnce(int count, const std::vector<std::string>& args,
                                               const RunOptions& options) const {
  struct Started {
    pid_t pid;
    int result;
  };
  std::vector<Started> runs;
  for (int i = 0; i < count; ++i) {
    int result[2];
    if (pipe2(result, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
      close(result[0]);
      const RunResult run = Run(args, options);
      // The head line has exit code, signal and size of the output, as in "0 0 5"; the size tells
      // where `out` ends and `err` begins in what follows.
      const std::string said = std::to_string(run.exitCode) + " " + std::to_string(run.killedBy) +
                               " " + std::to_string(run.out.size()) + "\n" + run.out + run.err;
      for (std::size_t at = 0; at < said.size();) {
        const ssize_t n = write(result[1], said.data() + at, said.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      _exit(0);
    }
    close(result[1]);
    runs.push_back(Started{pid, result[0]});
  }
  std::vector<RunResult> results;
  // Read in the order of starting. A helper whose result does not fit in its pipe waits in write
  // until its turn comes, when its run is already over.
  for (const Started& run : runs) {
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(run.result, buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<std::size_t>(n));
    close(run.result);
    waitpid(run.pid, nullptr, 0);
    RunResult result;
    std::istringstream head(said.substr(0, said.find('\n')));
    std::size_t outSize = 0;
    // A head that cannot be read, as from a helper that ended early, leaves the texts empty but
    // still adds a result, so there are `count` of them.
    if (head >> result.exitCode >> result.killedBy >> outSize) {
      const std::string rest = said.substr(said.find('\n') + 1);
      result.out = rest.substr(0, outSize);
      result.err = rest.substr(std::min(outSize, rest.size()));
    }
    results.push_back(result);
  }
  return results;
}

}  // namespace veskar::test
