// The built program over a whole collection (--recursive), and with --once and --dry-run, on
// real directories: the same bytes and dates as one run per area, links and loops never
// followed, nightly runs that add only where an area changed, a failing area that stops no
// other, a deep tree under a small descriptor limit.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/private_mounts.h"
#include "support/program.h"

namespace veskar::test {
namespace {

const HostTime kDescTime{UtcSeconds(1999, 8, 15, 14, 30, 0), 0};
const std::string kTemplate = "Added &D, info file &N\r\n&F files from &O to &W\r\n";

// The host's name of a directory of the test, ending in its separator.
std::string Dir(const std::string& path) {
  return HostPath(path) + (kWindowsProgram ? "\\" : "/");
}

void PutFile(const std::string& path, std::string_view bytes, std::int64_t seconds) {
  WriteFile(path, bytes);
  SetModified(path, HostTime{seconds, 0});
}

// A collection as sysops have them: areas in areas, names with blanks and dots, descriptions
// in upper and lower case, info files, directories without a description.
void MakeCollection(const std::string& root) {
  const std::int64_t day = 86400;
  const std::int64_t t1998 = UtcSeconds(1998, 1, 3, 8, 0, 0);
  PutFile(root + "/FILE_ID.DIZ", "THE COLLECTION\r\n", kDescTime.seconds);
  PutFile(root + "/README.TXT", "x", t1998);
  const char* areas[] = {"util",         "util/disk tools",       "util/v1.2", "games",
                         "games/arcade", "games/arcade/old ones", "demos",     "empty",
                         "only dirs",    "only dirs/in"};
  int n = 0;
  for (const char* area : areas) {
    MakeDir(root + "/" + area);
    ++n;
    const std::string dir = root + "/" + area;
    if (std::string(area) == "empty" || std::string(area) == "only dirs") continue;
    const std::string desc = n % 3 == 0 ? "file_id.diz" : "FILE_ID.DIZ";
    PutFile(dir + "/" + desc, "Area " + std::string(area) + "\r\n", kDescTime.seconds + n * day);
    for (int i = 0; i < n; ++i) {
      PutFile(dir + "/PART" + std::to_string(i) + ".ZIP", "z", t1998 + (n * 7 + i) * day);
    }
    if (n % 2 == 0) PutFile(dir + "/AREA.NFO", "i", t1998 + n * 30 * day);
  }
  PutFile(root + "/empty/notes.txt", "n", t1998);
}

// Every file below `root` by its path from there, with its bytes and time.
std::map<std::string, FileState> Files(const std::string& root) {
  std::map<std::string, FileState> files;
  std::function<void(const std::string&)> walk = [&](const std::string& rel) {
    DIR* d = opendir((root + rel).c_str());
    if (d == nullptr) throw std::runtime_error("opendir " + root + rel);
    std::vector<std::string> names;
    while (const struct dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.emplace_back(e->d_name);
      }
    }
    closedir(d);
    for (const std::string& name : names) {
      struct stat st {};
      const std::string path = rel + "/" + name;
      if (lstat((root + path).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        walk(path);
      } else if (S_ISREG(st.st_mode)) {
        files[path] = StateOf(root + path);
      }
    }
  };
  walk("");
  return files;
}

// Every directory below `root`, and `root` itself.
std::vector<std::string> Directories(const std::string& root) {
  std::vector<std::string> dirs{root};
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    DIR* d = opendir(dirs[i].c_str());
    while (const struct dirent* e = d != nullptr ? readdir(d) : nullptr) {
      if (e->d_name[0] == '.') continue;
      struct stat st {};
      const std::string path = dirs[i] + "/" + e->d_name;
      if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) dirs.push_back(path);
    }
    if (d != nullptr) closedir(d);
  }
  return dirs;
}

TEST(Collection, RecursiveGivesEveryAreaWhatItsOwnRunGivesIt) {
  Installation veskar;
  veskar.SetTemplate(kTemplate);
  TempDir one, each;
  MakeCollection(one.path());
  MakeCollection(each.path());
  ASSERT_EQ(Files(one.path()), Files(each.path()));

  const RunResult run = veskar.Run({"--recursive", HostPath(one.path()), "-"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  for (const std::string& dir : Directories(each.path())) {
    const RunResult own = veskar.Run({HostPath(dir), "-"});
    EXPECT_TRUE(own.exitCode == 0 || own.exitCode == 1) << dir << ": " << own.out;
  }
  EXPECT_EQ(Files(one.path()), Files(each.path()));

  // The texts themselves, on every host.
  EXPECT_EQ(ReadFile(one / "FILE_ID.DIZ"),
            "THE COLLECTION\r\nAdded 99-08-15, info file MISSING\r\n2 files from 98-01-03 to "
            "99-08-15\r\n");
  EXPECT_EQ(ReadFile(one / "util/disk tools/FILE_ID.DIZ"),
            "Area util/disk tools\r\nAdded 99-08-17, info file 98-03-04\r\n4 files from 98-01-17 "
            "to 99-08-17\r\n");
  EXPECT_EQ(ReadFile(one / "util/v1.2/file_id.diz"),
            "Area util/v1.2\r\nAdded 99-08-18, info file MISSING\r\n4 files from 98-01-24 to "
            "99-08-18\r\n");
  EXPECT_EQ(ModifiedOf(one / "util/v1.2/file_id.diz"),
            AtHostPrecision(HostTime{kDescTime.seconds + 3 * 86400, 0}));
}

TEST(Collection, LinksBelowTheTopAreNeverFollowed) {
  if (kWindowsProgram) GTEST_SKIP() << "POSIX links (under wine they look like what they lead to)";
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root, outside;
  PutFile(outside / "FILE_ID.DIZ", "not ours\r\n", kDescTime.seconds);
  MakeDir(root / "area");
  PutFile(root / "area/FILE_ID.DIZ", "desc\r\n", kDescTime.seconds);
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
  PutFile(root / "a/FILE_ID.DIZ", "desc\r\n", kDescTime.seconds);
  PutFile(root / "a/b/FILE_ID.DIZ", "desc\r\n", kDescTime.seconds);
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

// Nightly: the date is put back and the area is as it was, so a second night's text is the
// first night's, and --once adds nothing; a new file in one area gives that area one more text.
TEST(Collection, OnceNightsAddOnlyWhereAnAreaChanged) {
  Installation veskar;
  veskar.SetTemplate("&F files, newest &W\r\n");
  TempDir root;
  for (const char* area : {"a", "b", "c"}) {
    MakeDir(root / area);
    PutFile(root / area + "/FILE_ID.DIZ", "desc\r\n", kDescTime.seconds);
  }
  const std::vector<std::string> args{"--recursive", "--once", HostPath(root.path()), "-"};
  ASSERT_EQ(veskar.Run(args).exitCode, 0);
  const std::map<std::string, FileState> first = Files(root.path());
  EXPECT_EQ(first.at("/a/FILE_ID.DIZ"),
            (FileState{"desc\r\n1 files, newest 99-08-15\r\n", AtHostPrecision(kDescTime)}));

  const RunResult second = veskar.Run(args);
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(Files(root.path()), first);

  PutFile(root / "b/NEW.ZIP", "new", UtcSeconds(2001, 9, 1));
  EXPECT_EQ(veskar.Run(args).exitCode, 0);
  std::map<std::string, FileState> third = Files(root.path());
  EXPECT_EQ(third.at("/b/FILE_ID.DIZ").bytes,
            "desc\r\n1 files, newest 99-08-15\r\n2 files, newest 101-09-01\r\n");
  third.erase("/b/FILE_ID.DIZ");
  third.erase("/b/NEW.ZIP");
  std::map<std::string, FileState> unchanged = first;
  unchanged.erase("/b/FILE_ID.DIZ");
  EXPECT_EQ(third, unchanged);
}

TEST(Collection, DryRunChangesNothingAndShowsEveryText) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  // A line end in a name shows that the record is read by its lengths; Windows names hold none.
  const std::string odd = kWindowsProgram ? "a/with  blanks" : "a/new\nline";
  for (const std::string& area : {std::string("a"), odd, std::string("b")}) {
    MakeDir(root / area);
    PutFile(root / area + "/FILE_ID.DIZ", "desc\r\n", kDescTime.seconds);
  }
  PutFile(root / "b/FILE_ID.DIZ", "desc\r\nAdded 99-08-15\r\n", kDescTime.seconds);
  const std::map<std::string, FileState> before = Files(root.path());
  const std::string lineEnd = kWindowsProgram ? "\r\n" : "\n";
  const auto record = [&](const std::string& area) {
    const std::string path = Dir(root / area) + "FILE_ID.DIZ";
    return std::to_string(path.size()) + " 16 " + path + lineEnd + "Added 99-08-15\r\n" + lineEnd;
  };

  const RunResult run = veskar.Run({"--dry-run", "-r", HostPath(root.path()), "-"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, record("a") + record(odd) + record("b"));
  const RunResult once = veskar.Run({"--dry-run", "--once", "-r", HostPath(root.path()), "-"});
  EXPECT_EQ(once.out, record("a") + record(odd));
  EXPECT_EQ(Files(root.path()), before);
}

TEST(Collection, AFailingAreaIsNamedAndStopsNoOther) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  for (const char* area : {"a", "b", "c"}) {
    MakeDir(root / area);
    PutFile(root / area + "/FILE_ID.DIZ", "desc\r\n", kDescTime.seconds);
  }
  ASSERT_EQ(chmod((root / "b/FILE_ID.DIZ").c_str(), 0444), 0);
  const RunResult run = veskar.Run({"-r", HostPath(root.path()), "-"});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "veskar: " + Dir(root / "b") +
                         "FILE_ID.DIZ: Runtime error 005 at 0002:0010 (access denied)\n");
  EXPECT_EQ(StateOf(root / "b/FILE_ID.DIZ"), (FileState{"desc\r\n", kDescTime}));
  for (const char* area : {"a", "c"}) {
    EXPECT_EQ(StateOf(root / area + "/FILE_ID.DIZ"),
              (FileState{"desc\r\nAdded 99-08-15\r\n", AtHostPrecision(kDescTime)}))
        << area;
  }
}

TEST(Collection, AMissingTemplateIsReportedOnceWithOneWaitAndNothingIsWritten) {
  Installation veskar;  // no template
  TempDir root;
  constexpr int kAreas = 12;
  for (int i = 0; i < kAreas; ++i) {
    const std::string area = root / ("area" + std::to_string(i));
    MakeDir(area);
    PutFile(area + "/FILE_ID.DIZ", "desc\r\n", kDescTime.seconds);
  }
  const std::map<std::string, FileState> before = Files(root.path());
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = veskar.Run({"-r", HostPath(root.path()), "-"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, " \r\nError! Can not find:  " + veskar.ProgramDir() + "VESKAR.CTL\r\n");
  // One report, so one pause: a pause for each area would take 24 seconds.
  EXPECT_LT(took, std::chrono::milliseconds(kAreas / 2 * 2000)) << "one pause, not one per area";
  EXPECT_EQ(Files(root.path()), before);
}

TEST(Collection, AnUnknownOrMisplacedOptionIsRefusedAndNothingIsWritten) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  PutFile(root / "FILE_ID.DIZ", "desc\r\n", kDescTime.seconds);
  const FileState before = StateOf(root / "FILE_ID.DIZ");
  const std::string dir = HostPath(root.path());
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--recurse", dir, "-"}, "veskar: unknown option: --recurse (see veskar --help)\n"},
      {{"-n", dir}, "veskar: unknown option: -n (see veskar --help)\n"},
      {{dir, "--dry-run"},
       "veskar: --dry-run after DIRECTORY: options go before it (see veskar --help)\n"},
      {{"--once"}, "veskar: no DIRECTORY given (see veskar --help)\n"},
  };
  for (const auto& [args, line] : cases) {
    const RunResult run = veskar.Run(args);
    EXPECT_EQ(run.exitCode, 1) << line;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, line);
  }
  EXPECT_EQ(StateOf(root / "FILE_ID.DIZ"), before);
}

// Marks a file append-only (chattr +a) for as long as the object lives: it may be appended to,
// but nobody, root included, may set its time.
class AppendOnly {
 public:
  explicit AppendOnly(const std::string& path) : path_(path) { done_ = Set(true); }
  ~AppendOnly() {
    if (done_) Set(false);
  }
  bool done() const { return done_; }

 private:
  bool Set(bool on) const {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL, true) &&
                     ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return set;
  }

  std::string path_;
  bool done_ = false;
};

// A run that could not put the date back would leave it at the time of the run: it writes
// nothing instead, in both modes. (veskar.exe asks for the right to set the attributes in the
// append's open; under wine the open is refused.)
TEST(Collection, ADescriptionWhoseTimeCannotBeSetGetsNothing) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir root;
  for (const char* area : {"a", "b"}) {
    MakeDir(root / area);
    PutFile(root / area + "/FILE_ID.DIZ", "desc\r\n", kDescTime.seconds);
  }
  const AppendOnly appendOnly(root / "a/FILE_ID.DIZ");
  if (!appendOnly.done())
    GTEST_SKIP() << "no append-only files here (needs root and ext4 or the like)";
  const RunResult one = veskar.Run({HostPath(root / "a"), "-"});
  EXPECT_EQ(one.exitCode, 5);
  EXPECT_EQ(one.out, "Runtime error 005 at 0002:0010.\r\n");
  const RunResult all = veskar.Run({"-r", HostPath(root.path()), "-"});
  EXPECT_EQ(all.exitCode, 5);
  EXPECT_EQ(all.err, "veskar: " + Dir(root / "a") +
                         "FILE_ID.DIZ: Runtime error 005 at 0002:0010 (access denied)\n");
  EXPECT_EQ(StateOf(root / "a/FILE_ID.DIZ"), (FileState{"desc\r\n", kDescTime}));
  EXPECT_EQ(StateOf(root / "b/FILE_ID.DIZ"),
            (FileState{"desc\r\nAdded 99-08-15\r\n", AtHostPrecision(kDescTime)}));
}

// A tree deeper than the descriptor limit, its paths longer than PATH_MAX: every level is an
// area, and each gets its text. Made and removed a level at a time, relative to the one above.
class DeepTree {
 public:
  DeepTree(const std::string& root, int levels, std::string_view name)
      : levels_(levels), name_(name) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels; ++i) {
      if (mkdirat(fd, name_.c_str(), 0755) != 0) throw std::runtime_error("mkdirat");
      const int next = openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
      const int desc = openat(fd, "FILE_ID.DIZ", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (desc < 0 || write(desc, "desc\r\n", 6) != 6) throw std::runtime_error("description");
      const struct timespec times[2] = {{kDescTime.seconds, 0}, {kDescTime.seconds, 0}};
      futimens(desc, times);
      close(desc);
    }
    close(fd);
    root_ = root;
  }
  ~DeepTree() { Remove(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0); }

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
  for (const char* area : {"a", "b", "c"}) {
    MakeDir(root / area);
    PutFile(root / area + "/FILE_ID.DIZ", "desc\r\n", kDescTime.seconds);
  }
  ASSERT_EQ(chmod((root / "b/FILE_ID.DIZ").c_str(), 0444), 0);
  MakeDir(root / "d");
  const std::string screen = RunOnTerminal(veskar, {"-r", "--once", root.path(), "-"});
  const std::string failure =
      "veskar: " + root.path() + "/b/FILE_ID.DIZ: Runtime error 005 at 0002:0010 (access denied)\n";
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

}  // namespace
}  // namespace veskar::test
