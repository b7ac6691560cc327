// The POSIX host's one look at an entry or an open file (StatusAt): the status fstatat gives,
// field for field, which the identity checks of the description's open compare with the
// listing's, and the attributes that keep a file's time from being set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/linux.h"
#include "support/append_only.h"
#include "support/area.h"
#include "support/description.h"

namespace veskar::test {
namespace {

// Every field the host reads of a status, compared one by one.
void ExpectSameStatus(const struct stat& got, const struct stat& want, const std::string& what) {
  EXPECT_EQ(got.st_dev, want.st_dev) << what;
  EXPECT_EQ(got.st_ino, want.st_ino) << what;
  EXPECT_EQ(got.st_mode, want.st_mode) << what;
  EXPECT_EQ(got.st_nlink, want.st_nlink) << what;
  EXPECT_EQ(got.st_uid, want.st_uid) << what;
  EXPECT_EQ(got.st_gid, want.st_gid) << what;
  EXPECT_EQ(got.st_size, want.st_size) << what;
  EXPECT_EQ(got.st_mtim.tv_sec, want.st_mtim.tv_sec) << what;
  EXPECT_EQ(got.st_mtim.tv_nsec, want.st_mtim.tv_nsec) << what;
}

TEST(FileStatus, IsWhatFstatatGivesForEveryKindOfEntry) {
  TempDir dir;
  MakeArea(dir.path(), {Description("desc\r\n"), {"TWO.ZIP", kDescTime, "two names"}});
  ASSERT_EQ(link((dir / "TWO.ZIP").c_str(), (dir / "SECOND.ZIP").c_str()), 0);
  ASSERT_EQ(symlink("FILE_ID.DIZ", (dir / "LINK.DIZ").c_str()), 0);
  MakeDir(dir / "SUB");
  const int dirFd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirFd, 0);

  for (const char* name : {"FILE_ID.DIZ", "TWO.ZIP", "LINK.DIZ", "SUB"}) {
    struct stat want {};
    ASSERT_EQ(fstatat(dirFd, name, &want, AT_SYMLINK_NOFOLLOW), 0) << name;
    struct stat got {};
    unsigned locks = 0;
    ASSERT_EQ(posix::StatusAt(dirFd, name, AT_SYMLINK_NOFOLLOW, got, locks), 0) << name;
    ExpectSameStatus(got, want, name);
  }
  // Of an open file: the description opened for appending, and as the listing's handle names it.
  for (const int flags : {O_WRONLY | O_APPEND, posix::kPathOnly}) {
    const int fd = openat(dirFd, "FILE_ID.DIZ", flags | O_CLOEXEC | O_NOFOLLOW);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    struct stat want {};
    ASSERT_EQ(fstat(fd, &want), 0);
    struct stat got {};
    unsigned locks = 0;
    ASSERT_EQ(posix::StatusOfOpenFile(fd, got, locks), 0);
    ExpectSameStatus(got, want, "open with flags " + std::to_string(flags));
    close(fd);
  }
  struct stat st {};
  unsigned locks = 0;
  EXPECT_EQ(posix::StatusAt(dirFd, "GONE.ZIP", AT_SYMLINK_NOFOLLOW, st, locks), -ENOENT);
  close(dirFd);
}

// An append-only file says so; a plain one has no such attribute, or the file system cannot
// say (then the host asks the kernel whenever it sets a time).
TEST(FileStatus, TellsAnAppendOnlyFileFromAPlainOne) {
  TempDir dir;
  MakeArea(dir.path(), {Description("desc\r\n"), {"PLAIN.ZIP", kDescTime, "x"}});
  const AppendOnly appendOnly(dir / "FILE_ID.DIZ");
  if (!appendOnly.done())
    GTEST_SKIP() << "no append-only files here (needs root and ext4 or the like)";
  const int dirFd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirFd, 0);
  struct stat st {};
  unsigned locks = 0;
  ASSERT_EQ(posix::StatusAt(dirFd, "FILE_ID.DIZ", AT_SYMLINK_NOFOLLOW, st, locks), 0);
  if (locks == posix::kTimeLocksUnknown) {
    close(dirFd);
    GTEST_SKIP() << "this file system does not say which files are append-only";
  }
  EXPECT_EQ(locks, posix::kAppendOnly);
  ASSERT_EQ(posix::StatusAt(dirFd, "PLAIN.ZIP", AT_SYMLINK_NOFOLLOW, st, locks), 0);
  EXPECT_EQ(locks, 0u);
  close(dirFd);
}

}  // namespace
}  // namespace veskar::test
