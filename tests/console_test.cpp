// The cannot-find report on a real terminal: light red on the foreground only, set back after
// the line, and nothing on standard output or standard error. A Windows program gets its console
// in a terminal of tmux, which keeps what reached it, colours and all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/area.h"
#include "support/program.h"
#include "support/skip.h"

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
  VESKAR_SKIP_IF(kWindowsProgram ? "the POSIX terminal" : "");
  Installation veskar;  // no template
  TempDir area;
  WriteFile(area / "FILE_ID.DIZ", "d");
  const TerminalRun run = RunOnTerminal(veskar.program(), area.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.screen,
            " \r\n\x1b[91mError! Can not find:  " + veskar.ProgramDir() + "VESKAR.CTL\x1b[39m\r\n");
  EXPECT_EQ(run.out, "");
}

// A terminal of tmux on a socket of its own, running one program. The pane stays once the
// program is done, so its screen can be read.
class TmuxTerminal {
 public:
  TmuxTerminal() { WriteFile(conf(), "set -g remain-on-exit on\nset -g status off\n"); }
  ~TmuxTerminal() { Tmux({"kill-server"}); }
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // Starts `command` (its words as they are) in a terminal `columns` wide. A shell between
  // writes down the exit code: tmux may leave a program that ended unreaped for good and never
  // tell it. A Ctrl-C on the terminal interrupts the whole foreground group, the shell too,
  // which waits for the program and writes its exit code all the same.
  bool Start(const std::vector<std::string>& command, int columns) {
    std::string script = "trap : INT; \"$@\"; echo $? > '";
    script += exitFile();
    script += "'";
    std::vector<std::string> args{
        "new-session", "-d", "-s",      "veskar", "-x",   std::to_string(columns),
        "-y",          "12", "/bin/sh", "-c",     script, "sh"};
    args.insert(args.end(), command.begin(), command.end());
    return Tmux(args).exitCode == 0;
  }

  // What the terminal shows, from the first line on (with -e, its colours as SGR sequences).
  std::string Screen(bool colours) {
    std::vector<std::string> args{"capture-pane", "-p", "-N", "-S", "-", "-t", "veskar"};
    if (colours) args.push_back("-e");
    return Tmux(args).out;
  }

  // Waits until `text` is on the screen; false when it is not there in time.
  bool WaitForText(const std::string& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Screen(false).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Waits until the program is done and gives its exit code; false when it is not done in time.
  bool WaitForEnd(int& exitCode, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      struct stat st {};
      // The line is written at once, so a whole line is the whole exit code.
      if (stat(exitFile().c_str(), &st) == 0) {
        const std::string line = ReadFile(exitFile());
        if (!line.empty() && line.back() == '\n') {
          exitCode = std::atoi(line.c_str());
          return true;
        }
      }
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void SendCtrlC() { Tmux({"send-keys", "-t", "veskar", "C-c"}); }

 private:
  std::string conf() const { return dir_ / "tmux.conf"; }
  std::string exitFile() const { return dir_ / "exit-code"; }

  RunResult Tmux(const std::vector<std::string>& args) {
    std::vector<std::string> argv{VESKAR_TMUX, "-S", dir_ / "socket", "-f", conf()};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.tool = true;
    return RunProgram(argv, options);
  }

  TempDir dir_;
};

// One cell of the terminal: its character and its SGR colours (30 to 37 and 90 to 97 for the
// foreground, 40 to 47 and 100 to 107 for the background; 39 and 49 the terminal's own).
struct Cell {
  char c = ' ';
  int fg = 39;
  int bg = 49;
};
using ScreenLines = std::vector<std::vector<Cell>>;

// The lines of what `capture-pane -e` gives, each cell with its colours.
ScreenLines ParseScreen(const std::string& captured) {
  ScreenLines lines(1);
  int fg = 39, bg = 49;
  for (std::size_t i = 0; i < captured.size(); ++i) {
    const char c = captured[i];
    if (c == '\n') {
      lines.emplace_back();
      continue;
    }
    if (c != '\x1b' || i + 1 >= captured.size() || captured[i + 1] != '[') {
      lines.back().push_back(Cell{c, fg, bg});
      continue;
    }
    std::size_t end = i + 2;
    while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7e)) ++end;
    if (end < captured.size() && captured[end] == 'm') {
      std::vector<int> codes;
      const std::string params = captured.substr(i + 2, end - i - 2);
      for (std::size_t at = 0; at <= params.size();) {
        const std::size_t semi = std::min(params.find(';', at), params.size());
        codes.push_back(std::atoi(params.substr(at, semi - at).c_str()));
        at = semi + 1;
      }
      for (std::size_t k = 0; k < codes.size(); ++k) {
        const int n = codes[k];
        if (n == 0) fg = 39, bg = 49;
        if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97) || n == 39) fg = n;
        if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107) || n == 49) bg = n;
        if ((n == 38 || n == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
          const int index = codes[k + 2];
          const int sgr = index < 8 ? 30 + index : 90 + index - 8;
          if (index < 16) (n == 38 ? fg : bg) = n == 38 ? sgr : sgr + 10;
          k += 2;
        }
      }
    }
    i = end;
  }
  return lines;
}

std::string TextOf(const std::vector<Cell>& line) {
  std::string text;
  for (const Cell& cell : line) text += cell.c;
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The SGR colours wine's console gives a Windows attribute (bits 0 to 2 blue, green, red; bit 3
// bright; the same above bit 4 for the background).
int AnsiColour(unsigned bgr) {
  return ((bgr & 4) ? 1 : 0) | (bgr & 2) | ((bgr & 1) ? 4 : 0);
}
int ForegroundOf(unsigned attribute) {
  return ((attribute & 0x08) ? 90 : 30) + AnsiColour(attribute & 7);
}
int BackgroundOf(unsigned attribute) {
  return ((attribute & 0x80) ? 100 : 40) + AnsiColour((attribute >> 4) & 7);
}

// Why a console case cannot run here, or empty when it can.
std::string WindowsConsoleMissing() {
  if (!kWindowsProgram) return "the Windows console";
  if (std::string(VESKAR_TMUX).empty()) return "tmux is not installed";
  RunOptions options;
  options.tool = true;
  if (RunProgram(WithRunner({"--version"}), options).exitCode != 0) {
    return "wine is not installed";
  }
  return "";
}

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

constexpr auto kStartLimit = std::chrono::seconds(90);

class WindowsConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    VESKAR_SKIP_IF(WindowsConsoleMissing());
    MakeArea(area.path(), {Description("keep me\r\n")});
    before = StateOf(Desc());
  }
  std::string Desc() const { return area / "FILE_ID.DIZ"; }
  std::string ReportLine() const {
    return "Error! Can not find:  " + veskar.ProgramDir() + "VESKAR.CTL";
  }
  int Columns() const { return static_cast<int>(ReportLine().size()) + 20; }

  Installation veskar;  // no template
  TempDir area;
  FileState before;
};

TEST_F(WindowsConsole, CannotFindReportIsLightRedOnTheConsoleAndEndsWithOne) {
  TmuxTerminal terminal;
  ASSERT_TRUE(terminal.Start(WithRunner({veskar.program(), HostPath(area.path())}), Columns()));
  int exitCode = -1;
  ASSERT_TRUE(terminal.WaitForEnd(exitCode, kStartLimit)) << terminal.Screen(false);
  EXPECT_EQ(exitCode, 1);

  const ScreenLines screen = ParseScreen(terminal.Screen(true));
  ASSERT_GE(screen.size(), 3u) << terminal.Screen(true);
  EXPECT_EQ(TextOf(screen[0]), "");  // the line holding a blank
  ASSERT_EQ(TextOf(screen[1]), ReportLine()) << terminal.Screen(true);
  for (std::size_t i = 0; i < ReportLine().size(); ++i) {
    EXPECT_EQ(screen[1][i].fg, 91) << "column " << i;
  }
  EXPECT_EQ(StateOf(Desc()), before);
}

// The cell under the cursor is made to differ from the console's own colour and from the line
// below it: the blank line and the report take their colours from that cell (its blink bit
// cleared), and the console's own colour is back for what comes after.
TEST_F(WindowsConsole, ReportTakesItsColoursFromTheCellUnderTheCursorAndSetsTheConsoleBack) {
  constexpr unsigned kCell = 0xA9;    // blinking (bright background), green, light blue text
  constexpr unsigned kColour = 0x16;  // the console's own: blue, brown text
  // Built up in place: g++ 12 warns wrongly (-Wrestrict) on "literal" + a temporary string.
  std::string commandLine = "\"";
  commandLine += HostPath(veskar.program());
  commandLine += "\" \"";
  commandLine += HostPath(area.path());
  commandLine += '"';
  TmuxTerminal terminal;
  ASSERT_TRUE(terminal.Start(
      WithRunner({CommandStarter(), "--console", Hex(kCell), Hex(kColour), commandLine}),
      Columns()));
  int exitCode = -1;
  ASSERT_TRUE(terminal.WaitForEnd(exitCode, kStartLimit)) << terminal.Screen(false);
  EXPECT_EQ(exitCode, 1);

  const ScreenLines screen = ParseScreen(terminal.Screen(true));
  ASSERT_GE(screen.size(), 3u) << terminal.Screen(true);
  ASSERT_GE(screen[0].size(), 2u) << terminal.Screen(true);
  // The stage: the cursor's line in the cell's colour.
  ASSERT_EQ(screen[0][1].bg, BackgroundOf(kCell)) << terminal.Screen(true);

  const unsigned start = kCell & 0x7F;
  EXPECT_EQ(screen[0][0].c, ' ');
  EXPECT_EQ(screen[0][0].fg, ForegroundOf(start)) << "the blank in the cell's colour";
  EXPECT_EQ(screen[0][0].bg, BackgroundOf(start)) << "the blank in the cell's colour";
  ASSERT_EQ(TextOf(screen[1]), ReportLine()) << terminal.Screen(true);
  for (std::size_t i = 0; i < ReportLine().size(); ++i) {
    EXPECT_EQ(screen[1][i].fg, 91) << "column " << i;
    EXPECT_EQ(screen[1][i].bg, BackgroundOf(start)) << "column " << i;
  }
  ASSERT_EQ(TextOf(screen[2]), "AFTER") << terminal.Screen(true);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(screen[2][i].fg, ForegroundOf(kColour)) << "set back, column " << i;
    EXPECT_EQ(screen[2][i].bg, BackgroundOf(kColour)) << "set back, column " << i;
  }
  EXPECT_EQ(StateOf(Desc()), before);
}

TEST_F(WindowsConsole, CtrlCInThePauseEndsTheRunWith255) {
  TmuxTerminal terminal;
  ASSERT_TRUE(terminal.Start(WithRunner({veskar.program(), HostPath(area.path())}), Columns()));
  ASSERT_TRUE(terminal.WaitForText(ReportLine(), kStartLimit)) << terminal.Screen(false);
  terminal.SendCtrlC();
  int exitCode = -1;
  ASSERT_TRUE(terminal.WaitForEnd(exitCode, std::chrono::seconds(30))) << terminal.Screen(false);
  EXPECT_EQ(exitCode, 255);
  EXPECT_EQ(StateOf(Desc()), before);
}

// A collection run on the console: its line of progress is written over, and in its place stand
// the counts at the end.
const HostTime kNoon1999{UtcSeconds(1999, 8, 15, 12, 0, 0), 0};

TEST(WindowsConsoleCollection, ProgressGivesWayToTheCounts) {
  const std::string missing = WindowsConsoleMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  for (const char* area : {"a", "b"}) {
    MakeDir(root / area);
    WriteFile(root / area + "/FILE_ID.DIZ", "desc\r\n");
    SetModified(root / area + "/FILE_ID.DIZ", kNoon1999);
  }
  TmuxTerminal terminal;
  ASSERT_TRUE(terminal.Start(
      WithRunner({veskar.program(), "--recursive", HostPath(root.path()), "-"}), 120));
  int exitCode = -1;
  ASSERT_TRUE(terminal.WaitForEnd(exitCode, kStartLimit)) << terminal.Screen(false);
  EXPECT_EQ(exitCode, 0);
  const std::string summary =
      "veskar: 3 directories: 2 appended, 0 already there, 0 failed, 1 without a description";
  const ScreenLines screen = ParseScreen(terminal.Screen(false));
  bool counted = false;
  for (const std::vector<Cell>& line : screen) {
    const std::string text = TextOf(line);
    counted |= text == summary;
    EXPECT_EQ(text.find(" done, in "), std::string::npos)
        << "progress left on the screen: " << text;
  }
  EXPECT_TRUE(counted) << terminal.Screen(false);
  for (const char* area : {"a", "b"}) {
    EXPECT_EQ(StateOf(root / area + "/FILE_ID.DIZ"),
              (FileState{"desc\r\nAdded 99-08-15\r\n", AtHostPrecision(kNoon1999)}))
        << area;
  }
}

}  // namespace
}  // namespace veskar::test
