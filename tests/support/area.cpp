/*
 * Builds real files on disk for tests and reads back their bytes and times. Calls that fail mostly
 * end in Fail, which throws with the errno text, so a broken setup stops a test at once;
 * RemoveTree alone ignores errors, and the TempDir destructor relies on it. MakeArea writes each
 * file and then stamps it, while StateOf pairs contents with modification time for
 * before-and-after comparison. The time helpers act on a link itself, never on its target.
 */
#include "support/area.h"

#include "support/program.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace veskar::test {
namespace {

// The reason is taken from errno, so call this before anything else can overwrite it.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

TempDir::TempDir() : TempDir(std::string()) {}

TempDir::TempDir(const std::string& parent) {
  const char* tmp = std::getenv("TMPDIR");
  // `parent` wins over TMPDIR, and a TMPDIR that is set but empty counts as unset.
  const std::string base = !parent.empty() ? parent : tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string pattern = base + "/veskar-test.XXXXXX";
  // mkdtemp replaces the X's in place, so afterwards `pattern` holds the name of the directory it
  // made.
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp", pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  RemoveTree(path_);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("create", path);
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) {
      close(fd);
      Fail("write", path);
    }
    // write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  close(fd);
}

std::string ReadFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("open", path);
  std::string bytes;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  // The loop ends with 0 at end of file and -1 on error. The descriptor is already closed here, so
  // throwing does not leak it.
  if (n < 0) Fail("read", path);
  return bytes;
}

void MakeDir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0) Fail("mkdir", path);
}

void RemoveTree(const std::string& path) {
  // Give write and search permission back first, so read-only test files go as well.
  nftw(
      path.c_str(),
      [](const char* p, const struct stat* st, int type, struct FTW*) {
        // A directory is reported before its entries, so the added owner bits are in place when
        // the walk goes on to them.
        if (type == FTW_D) chmod(p, (st->st_mode & 07777) | 0700);
        return 0;
      },
      16, FTW_PHYS);
  // FTW_DEPTH visits a directory after its contents, when it can be empty enough to remove. The
  // callback returns 0 even if remove fails, so one stubborn entry does not end the walk. FTW_PHYS
  // removes links, not what they point to.
  nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return remove(p) == 0 ? 0 : 0; },
      16, FTW_DEPTH | FTW_PHYS);
}

AreaFile::AreaFile(std::string name, HostTime modified, std::string bytes)
    : name(std::move(name)), modified(modified), bytes(std::move(bytes)) {}

AreaFile::AreaFile(std::string name, std::int64_t seconds, std::string bytes)
    : AreaFile(std::move(name), HostTime{seconds, 0}, std::move(bytes)) {}

AreaFile Description(std::string_view bytes, HostTime modified) {
  return AreaFile("FILE_ID.DIZ", modified, std::string(bytes));
}

void MakeArea(const std::string& dir, const std::vector<AreaFile>& files) {
  for (const AreaFile& f : files) {
    WriteFile(dir + "/" + f.name, f.bytes);
    // Must follow the write, which would itself set the modification time to now.
    SetModified(dir + "/" + f.name, f.modified);
  }
}

void SetDosAttributes(const std::string& path, std::string_view attributes) {
  if (setxattr(path.c_str(), "user.DOSATTRIB", attributes.data(), attributes.size(), 0) != 0) {
    Fail("setxattr", path);
  }
}

void SetModified(const std::string& path, HostTime time) {
  const struct timespec times[2] = {{static_cast<time_t>(time.seconds), time.nanoseconds},
                                    {static_cast<time_t>(time.seconds), time.nanoseconds}};
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) Fail("utimensat", path);
}

void SetTimes(const std::string& path, HostTime accessed, HostTime modified) {
  const struct timespec times[2] = {{static_cast<time_t>(accessed.seconds), accessed.nanoseconds},
                                    {static_cast<time_t>(modified.seconds), modified.nanoseconds}};
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) Fail("utimensat", path);
}

HostTime AccessedOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) Fail("lstat", path);
  return HostTime{st.st_atim.tv_sec, static_cast<std::int32_t>(st.st_atim.tv_nsec)};
}

HostTime ModifiedOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) Fail("lstat", path);
  return HostTime{st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
}

std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
  // Days from civil, proleptic Gregorian calendar.
  const int y = month <= 2 ? year - 1 : year;
  // Division truncates toward zero, so negative years are shifted first: -1 gives era -1 and yoe
  // 399, not era 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Years start in March here, which puts the leap day last. For 1 April, (153 * 1 + 2) / 5 gives
  // 31, the days of March.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 1 March of year 0 to 1 January 1970. That date gives y 1969, era
  // 4, doe 135080, and so 584388 + 135080 - 719468 = 0.
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::vector<std::string> DirectoryOrder(const std::string& dir) {
  if (kWindowsProgram) {
    // Windows's order: wine sorts a directory's names as NTFS would list them.
    const RunResult run = RunProgram({VESKAR_DIRECTORY_LISTER, HostPath(dir)});
    if (run.exitCode != 0) throw std::runtime_error("list " + dir + ": " + run.err);
    std::vector<std::string> names;
    // Each name ends at a newline: "a\nb\n" yields "a" and "b", and text after the last newline is
    // dropped.
    for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos;
         at = end + 1) {
      names.push_back(run.out.substr(at, end - at));
    }
    return names;
  }
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) Fail("opendir", dir);
  std::vector<std::string> names;
  // The names stay unsorted, since the order readdir gives is the result wanted.
  while (const struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  closedir(d);
  return names;
}

FileState StateOf(const std::string& path) {
  return FileState{ReadFile(path), ModifiedOf(path)};
}

}  // namespace veskar::test
