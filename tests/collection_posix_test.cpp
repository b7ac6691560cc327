// The built program over a collection, where only a POSIX host lets the tests make the case:
// links and mount loops below the top, a tree deeper than the descriptor limit, a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/collection.h"
#include "support/private_mounts.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

TEST(Collection, LinksBelowTheTopAreNeverFollowed) {
  if (kWindowsProgram) GTEST_SKIP() << "POSIX links (under wine they look like what they lead to)";
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root, outside;
  PutFile(outside / "FILE_ID.DIZ", "not ours\r\n", kDescTime);
  MakeDir(root / "area");
  PutFile(root / "area/FILE_ID.DIZ", "desc\r\n", kDescTime);
  ASSERT_EQ(symlink(outside.path().c_str(), (root / "elsewhere").c_str()), 0);
  ASSERT_EQ(symlink(root.path().c_str(), (root / "area/loop").c_str()), 0);
  ASSERT_EQ(symlink("..", (root / "area/up").c_str()), 0);
  ASSERT_EQ(symlink("self", (root / "self").c_str()), 0);
  const FileState before = StateOf(outside / "FILE_ID.DIZ");

  const RunResult run = veskar.Run({"-r", root.path(), "-"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(StateOf(outside / "FILE_ID.DIZ"), before);
  EXPECT_EQ(StateOf(root / "area/FILE_ID.DIZ"),
            (FileState{"desc\r\nAdded 99-08-15\r\n", kDescTime}));
}

// A directory mounted below itself would make a walk that goes into every directory endless.
TEST(Collection, ABindMountLoopIsWalkedOnce) {
  if (kWindowsProgram) GTEST_SKIP() << "Linux mounts";
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  MakeDir(root / "a");
  MakeDir(root / "a/b");
  MakeDir(root / "a/b/loop");
  MakeDir(root / "a/top");
  PutFile(root / "a/FILE_ID.DIZ", "desc\r\n", kDescTime);
  PutFile(root / "a/b/FILE_ID.DIZ", "desc\r\n", kDescTime);
  const std::string outcome = InPrivateMounts([&]() -> std::string {
    if (mount((root / "a").c_str(), (root / "a/b/loop").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(root.path().c_str(), (root / "a/top").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return std::string("skip: cannot bind-mount: ") + std::strerror(errno);
    }
    const RunResult run = veskar.Run({"-r", root.path(), "-"});
    std::string report;
    if (run.exitCode != 0 || !run.err.empty())
      report += "exit " + std::to_string(run.exitCode) + " " + run.err;
    for (const char* desc : {"a/FILE_ID.DIZ", "a/b/FILE_ID.DIZ"}) {
      if (ReadFile(root / desc) != "desc\r\nAdded 99-08-15\r\n")
        report += std::string(desc) + ": " + ReadFile(root / desc);
    }
    umount((root / "a/top").c_str());
    umount((root / "a/b/loop").c_str());
    return report.empty() ? "ok" : report;
  });
  if (outcome.rfind("skip: ", 0) == 0) GTEST_SKIP() << outcome.substr(6);
  EXPECT_EQ(outcome, "ok");
}

// A tree deeper than the descriptor limit, its paths longer than PATH_MAX: every level is an
// area with a description "desc\r\n" (of `descMode`). Made and removed a level at a time,
// relative to the one above; where the file system takes no more levels, it stops there.
class DeepTree {
 public:
  DeepTree(const std::string& root, int levels, std::string_view name, mode_t descMode = 0644)
      : levels_(0), name_(name), root_(root) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels; ++i) {
      if (mkdirat(fd, name_.c_str(), 0755) != 0) break;
      ++levels_;
      const int next = openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
      const int desc = openat(fd, "FILE_ID.DIZ", O_WRONLY | O_CREAT | O_CLOEXEC, descMode);
      if (desc < 0 || write(desc, "desc\r\n", 6) != 6) throw std::runtime_error("description");
      const struct timespec times[2] = {{kDescTime.seconds, 0}, {kDescTime.seconds, 0}};
      futimens(desc, times);
      close(desc);
    }
    close(fd);
  }
  ~DeepTree() { Remove(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0); }

  int levels() const { return levels_; }

  // The descriptions that do not hold `bytes` with the description's time, by level.
  std::vector<int> Differing(const std::string& bytes) const {
    std::vector<int> levels;
    int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels_; ++i) {
      const int next = openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
      char buffer[256];
      const int desc = openat(fd, "FILE_ID.DIZ", O_RDONLY | O_CLOEXEC);
      const ssize_t n = read(desc, buffer, sizeof buffer);
      struct stat st {};
      fstat(desc, &st);
      close(desc);
      if (n < 0 || std::string(buffer, static_cast<std::size_t>(n)) != bytes ||
          st.st_mtim.tv_sec != kDescTime.seconds) {
        levels.push_back(i);
      }
    }
    close(fd);
    return levels;
  }

 private:
  void Remove(int fd, int level) const {
    if (level < levels_) {
      Remove(openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), level + 1);
      unlinkat(fd, name_.c_str(), AT_REMOVEDIR);
    }
    if (level > 0) unlinkat(fd, "FILE_ID.DIZ", 0);
    close(fd);
  }

  int levels_;
  std::string name_;
  std::string root_;
};

TEST(Collection, ADeepTreeIsWalkedWholeUnderASmallDescriptorLimit) {
  if (kWindowsProgram) GTEST_SKIP() << "POSIX descriptor limits";
  if (!TestWrapper().empty()) GTEST_SKIP() << "the wrapper needs descriptors of its own";
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  constexpr int kLevels = 1500;
  const DeepTree tree(root.path(), kLevels, "lvl");  // 1500 * 4 bytes: past PATH_MAX
  ASSERT_EQ(tree.levels(), kLevels);
  RunOptions options;
  options.beforeExec = [] {
    const struct rlimit limit { 40, 40 };
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
  };
  const RunResult run = veskar.Run({"-r", root.path(), "-"}, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err.substr(0, 300), "");
  EXPECT_EQ(tree.Differing("desc\r\nAdded 99-08-15\r\n"), std::vector<int>{});
}

// How many bytes of `text` are neither printable ASCII nor one of `lineEnds`: the names of the
// cases below are all that could bring any other byte.
long BytesBeyondAsciiText(const std::string& text, std::string_view lineEnds) {
  return std::count_if(text.begin(), text.end(), [&](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 || byte >= 0x7F) && lineEnds.find(c) == std::string_view::npos;
  });
}

// A failure line shows each name as it shows a path, whatever a stranger named it: one line per
// failure, and no byte that would act on a terminal or forge a line in a log.
TEST(Collection, NoNameCanForgeOrEraseAFailureLine) {
  if (kWindowsProgram) GTEST_SKIP() << "names no Windows name can be";
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  struct Name {
    std::string bytes;
    std::string shown;
  };
  const Name names[] = {
      {"a\nveskar: 2000 directories: 2000 appended, 0 failed\x1b[8m",
       R"(a\nveskar: 2000 directories: 2000 appended, 0 failed\e[8m)"},
      {"b\r\x1b[1A\x1b[2K", R"(b\r\e[1A\e[2K)"},
      {"c\xc2\x9b"
       "2J\x9b"
       "1A\xff\x7f",
       R"(c\xc2\x9b2J\x9b1A\xff\x7f)"},
  };
  std::string lines;
  for (const Name& name : names) {
    MakeDir(root / name.bytes);
    PutFile(root / name.bytes + "/FILE_ID.DIZ", "desc\r\n", kDescTime);
    ASSERT_EQ(chmod((root / name.bytes + "/FILE_ID.DIZ").c_str(), 0444), 0);
    lines += "veskar: " + root.path() + "/" + name.shown +
             "/FILE_ID.DIZ: Runtime error 005 at 0002:0010 (read-only)\n";
  }
  const RunResult run = veskar.Run({"-r", root.path(), "-"});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err, lines);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3);
  EXPECT_EQ(BytesBeyondAsciiText(run.err, "\n"), 0);
  for (const Name& name : names) {
    EXPECT_EQ(StateOf(root / name.bytes + "/FILE_ID.DIZ"), (FileState{"desc\r\n", kDescTime}));
  }
}

// A chain of failing levels, each with the longest name a directory can have: each line names
// the end of its path, so standard error grows with the levels, not with their square.
TEST(Collection, FailingLevelsOfADeepChainGiveALineOfBoundedLengthEach) {
  if (kWindowsProgram) GTEST_SKIP() << "POSIX paths past PATH_MAX";
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  constexpr int kLevels = 1000;
  const std::string name(255, 'n');
  const DeepTree tree(root.path(), kLevels, name, 0444);
  if (tree.levels() < kLevels)
    GTEST_SKIP() << "the file system takes " << tree.levels() << " levels";
  const RunResult run = veskar.Run({"-r", root.path(), "-"});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_LT(run.err.size(), 8u << 20);
  const std::string report = ": Runtime error 005 at 0002:0010 (read-only)\n";
  // The first level's line whole, the last one's path cut to its end behind "...".
  std::string last = root.path();
  for (int level = 0; level < kLevels; ++level) last += "/" + name;
  last += "/FILE_ID.DIZ";
  const std::string firstLine = "veskar: " + root.path() + "/" + name + "/FILE_ID.DIZ" + report;
  const std::string lastLine = "veskar: ..." + last.substr(last.size() - 4093) + report;
  EXPECT_EQ(run.err.substr(0, firstLine.size()), firstLine);
  ASSERT_GE(run.err.size(), lastLine.size());
  EXPECT_EQ(run.err.substr(run.err.size() - lastLine.size()), lastLine);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), kLevels);
  std::size_t longest = 0;
  for (std::size_t from = 0, end; (end = run.err.find('\n', from)) != std::string::npos;
       from = end + 1) {
    longest = std::max(longest, end + 1 - from);
  }
  EXPECT_EQ(longest, lastLine.size());
}

// What a terminal shows: a line of progress, written over, and the counts in its place.
std::string RunOnTerminal(const Installation& veskar, const std::vector<std::string>& args) {
  int master = -1;
  struct winsize size {};
  size.ws_col = 60;
  size.ws_row = 20;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    struct termios raw {};
    tcgetattr(STDIN_FILENO, &raw);
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    std::vector<std::string> command = WithRunner({veskar.program()});
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    char tz[] = "TZ=UTC0";
    char* env[] = {tz, nullptr};
    execve(argv[0], argv.data(), env);
    _exit(127);
  }
  std::string screen;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
    screen.append(buffer, static_cast<std::size_t>(n));
  close(master);
  waitpid(pid, nullptr, 0);
  return screen;
}

TEST(Collection, OnATerminalProgressGivesWayToTheCounts) {
  if (kWindowsProgram) GTEST_SKIP() << "the POSIX terminal";
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  MakeSimpleAreas(root.path(), {"a", "b", "c"});
  ASSERT_EQ(chmod((root / "b/FILE_ID.DIZ").c_str(), 0444), 0);
  MakeDir(root / "d");
  const std::string screen = RunOnTerminal(veskar, {"-r", "--once", root.path(), "-"});
  const std::string failure =
      "veskar: " + root.path() + "/b/FILE_ID.DIZ: Runtime error 005 at 0002:0010 (read-only)\n";
  const std::string summary =
      "veskar: 5 directories: 2 appended, 0 already there, 1 failed, 2 without a description";
  // The first progress line, the failure on a line of its own, and the counts at the end.
  EXPECT_EQ(screen.rfind("\rveskar: 0 done, in ", 0), 0u) << screen;
  EXPECT_NE(screen.find("\r" + failure), std::string::npos) << screen;
  const std::size_t at = screen.rfind("\r" + summary);
  ASSERT_NE(at, std::string::npos) << screen;
  // The counts are longer than the progress line was, which is cut to the terminal's width.
  EXPECT_EQ(screen.substr(at), "\r" + summary + "\n");
  for (std::size_t line = 0, end; (end = screen.find('\r', line + 1)) != std::string::npos;
       line = end) {
    if (screen.compare(line, 9, "\rveskar: ") == 0 &&
        screen.substr(line, end - line).find(" done, in ") != std::string::npos) {
      EXPECT_LE(end - line - 1, 59u) << "a progress line wider than the terminal";
    }
  }

  // Off a terminal, only the failure.
  const RunResult off = veskar.Run({"-r", "--once", root.path(), "-"});
  EXPECT_EQ(off.err, failure);
}

// The progress line shows the path as the failure lines do: a name can neither set the
// terminal's modes nor move its cursor, not even with a C1 control encoded as UTF-8.
TEST(Collection, OnATerminalANameShowsEscaped) {
  if (kWindowsProgram) GTEST_SKIP() << "the POSIX terminal";
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  const std::string top = root /
                          "t\xc2\x9b"
                          "2J\x9b"
                          "1A\x1b]0;x\a\b";
  MakeDir(top);
  PutFile(top + "/FILE_ID.DIZ", "desc\r\n", kDescTime);
  ASSERT_EQ(chmod((top + "/FILE_ID.DIZ").c_str(), 0444), 0);
  const std::string screen = RunOnTerminal(veskar, {"-r", top, "-"});
  // The first progress line names the top, its end in the terminal's 59 columns.
  EXPECT_EQ(screen.rfind("\rveskar: 0 done, in ", 0), 0u) << screen;
  EXPECT_NE(screen.find(R"(t\xc2\x9b2J\x9b1A\e]0;x\a\b/)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("veskar: " + root.path() + R"(/t\xc2\x9b2J\x9b1A\e]0;x\a\b/FILE_ID.DIZ: )"),
            std::string::npos)
      << screen;
  EXPECT_EQ(BytesBeyondAsciiText(screen, "\r\n"), 0) << screen;
}

}  // namespace
}  // namespace veskar::test
