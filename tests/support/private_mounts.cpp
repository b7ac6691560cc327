#include "support/private_mounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "support/area.h"
#include "support/program.h"

namespace veskar::test {

std::string InChild(const std::function<std::string()>& body) {
  int result[2];
  if (pipe(result) != 0) return "error: pipe";
  const pid_t pid = fork();
  if (pid < 0) return "error: fork";
  if (pid == 0) {
    close(result[0]);
    std::string text;
    try {
      text = body();
    } catch (const std::exception& e) {
      text = std::string("error: ") + e.what();
    }
    (void)!write(result[1], text.data(), text.size());
    _exit(0);
  }
  close(result[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(result[0]);
  waitpid(pid, nullptr, 0);
  return text;
}

std::string InPrivateMounts(const std::function<std::string()>& body) {
  return InChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) {
      return std::string("skip: no private mount namespace: ") + std::strerror(errno);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("skip: cannot make the mounts private: ") + std::strerror(errno);
    }
    return body();
  });
}

std::string WithoutProc(const std::function<std::string()>& body) {
  return InPrivateMounts([&]() -> std::string {
    if (mount("tmpfs", "/proc", "tmpfs", 0, "size=4k") != 0) {
      return std::string("skip: cannot hide /proc: ") + std::strerror(errno);
    }
    char self[16];
    if (readlink("/proc/self/exe", self, sizeof self) >= 0) return "skip: /proc still there";
    return body();
  });
}

namespace {

// wine's server opens the files for its programs, so it has to see the small tmpfs: an empty
// tmpfs over its socket directory makes the first wine program start a server of its own in
// this mount namespace. Debian's wine names that directory below /tmp (the programs run
// without TMPDIR) in the file "wineserver" of the prefix, the one cmake/wine-run uses;
// upstream wine keeps it in /tmp/.wine-UID.
bool HideWineServer() {
  const char* prefix = std::getenv("VESKAR_WINEPREFIX");
  const std::string nameFile =
      (prefix != nullptr && *prefix != '\0' ? std::string(prefix)
                                            : "/tmp/veskar-wine-" + std::to_string(getuid())) +
      "/wineserver";
  std::string serverDir = "/tmp/.wine-" + std::to_string(getuid());
  if (access(nameFile.c_str(), R_OK) == 0) {
    serverDir = "/tmp/" + ReadFile(nameFile);
  } else if (mkdir(serverDir.c_str(), 0700) != 0 && errno != EEXIST) {
    return false;
  }
  return mount("tmpfs", serverDir.c_str(), "tmpfs", 0, "mode=0700") == 0;
}

}  // namespace

std::string WithSmallTmpfs(const std::string& mountPoint, const std::string& options,
                           const std::function<std::string()>& body) {
  // One run outside first: it makes the wine prefix (and its "wineserver" file) if the run of
  // tests has not yet.
  if (kWindowsProgram) RunProgram({BuiltProgram(), "--version"});
  return InPrivateMounts([&]() -> std::string {
    if (!MountTmpfs(mountPoint, options)) {
      return std::string("skip: cannot mount a tmpfs: ") + std::strerror(errno);
    }
    if (kWindowsProgram && !HideWineServer()) {
      return std::string("skip: cannot hide the wine server: ") + std::strerror(errno);
    }
    return body();
  });
}

bool MountTmpfs(const std::string& mountPoint, const std::string& options) {
  return mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool RemountReadOnly(const std::string& mountPoint) {
  return mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool BindReadOnly(const std::string& dir) {
  return mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

}  // namespace veskar::test
