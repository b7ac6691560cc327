// The cannot-find report on a real terminal: light red on the foreground only, set back after
// the line, and nothing on standard output or standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/program.h"

namespace veskar::test {
namespace {

struct TerminalRun {
  int exitCode = -1;
  std::string screen;  // what reached the terminal
  std::string out;     // standard output and standard error, together
};

// Runs `program` with a pseudo-terminal as its controlling terminal, in raw mode so the bytes
// arrive as written; standard output and error go to a pipe instead.
TerminalRun RunOnTerminal(const std::string& program, const std::string& arg) {
  TerminalRun run;
  const std::vector<std::string> command = WithRunner({program, arg});
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  const std::string slave = ptsname(master);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int tty = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
    struct termios raw {};
    tcgetattr(tty, &raw);
    cfmakeraw(&raw);
    tcsetattr(tty, TCSANOW, &raw);
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    close(master);
    char* env[] = {const_cast<char*>("TZ=UTC0"), nullptr};
    execve(argv[0], argv.data(), env);
    _exit(127);
  }
  close(pipeFds[1]);
  struct pollfd fds[2] = {{master, POLLIN, 0}, {pipeFds[0], POLLIN, 0}};
  bool pipeOpen = true;
  for (;;) {
    if (poll(fds, 2, 100) < 0) break;
    char buffer[4096];
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) run.screen.append(buffer, static_cast<std::size_t>(n));
    }
    if (pipeOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
      const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n > 0) {
        run.out.append(buffer, static_cast<std::size_t>(n));
      } else {
        pipeOpen = false;
        fds[1].fd = -1;
      }
    }
    // The child is done once its pipe closed and the terminal has nothing more to give.
    if (!pipeOpen && !(fds[0].revents & POLLIN)) break;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  close(pipeFds[0]);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

TEST(Console, CannotFindReportIsLightRedOnTheTerminalAndSetBack) {
  if (kWindowsProgram) GTEST_SKIP() << "the POSIX terminal";
  Installation veskar;  // no control file
  TempDir area;
  WriteFile(area / "FILE_ID.DIZ", "d");
  const TerminalRun run = RunOnTerminal(veskar.program(), area.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.screen,
            " \r\n\x1b[91mError! Can not find:  " + veskar.ProgramDir() + "VESKAR.CTL\x1b[39m\r\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace veskar::test
