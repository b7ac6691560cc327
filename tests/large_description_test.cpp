// A description past 4 GiB: the text lands at its end, at the full 64-bit offset, and a
// file-size limit cuts it back to its exact size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/area.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

// A description file past 4 GiB (sparse): the text lands at its end, at the full 64-bit offset,
// and nothing before it is touched. A build with 32-bit offsets cannot even open it.
class LargeDescription : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kSize = (std::uint64_t{1} << 32) + 5;
  const HostTime kTime = kDescTime;

  void SetUp() override {
    desc = area / "FILE_ID.DIZ";
    const int fd = open(desc.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const bool made = pwrite(fd, "HEAD", 4, 0) == 4 &&
                      ftruncate(fd, static_cast<off_t>(kSize)) == 0 &&
                      pwrite(fd, "TAIL!", 5, static_cast<off_t>(kSize - 5)) == 5;
    const int saved = errno;
    close(fd);
    VESKAR_SKIP_IF(made ? "" : "no 4 GiB sparse file here: " + std::string(std::strerror(saved)));
    SetModified(desc, kTime);
  }

  // The bytes from `offset` to the end, and the first four.
  std::string Tail(std::uint64_t offset) const {
    const int fd = open(desc.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes(64, '\0');
    const ssize_t n = pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    char head[4] = {};
    const bool headRead = pread(fd, head, 4, 0) == 4;
    close(fd);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return (headRead ? std::string(head, 4) : std::string("?")) + "|" + bytes;
  }

  struct stat Status() const {
    struct stat st {};
    stat(desc.c_str(), &st);
    return st;
  }

  Installation veskar;
  TempDir area;
  std::string desc;
};

TEST_F(LargeDescription, TextLandsAtTheEndPast4GiB) {
  veskar.SetTemplate("Added &D\r\n");
  const RunResult run = veskar.Run({HostPath(area.path())});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  const struct stat st = Status();
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), kSize + 14);
  EXPECT_EQ(Tail(kSize - 5), "HEAD|TAIL!Added 990815\r\n");
  EXPECT_EQ(ModifiedOf(desc), kTime);
  EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, std::uint64_t{1} << 20)
      << "the file was filled in, not appended to";
}

TEST_F(LargeDescription, FileSizeLimitCutsItBackToTheExactSize) {
  VESKAR_SKIP_IF(kWindowsProgram ? "POSIX file-size limits (wine does not ignore SIGXFSZ)" : "");
  veskar.SetTemplate(std::string(200, 't'));
  RunOptions options;
  options.beforeExec = [] {
    const struct rlimit l { kSize + 100, kSize + 100 };
    setrlimit(RLIMIT_FSIZE, &l);
  };
  const RunResult run = veskar.Run({area.path()}, options);
  EXPECT_EQ(run.killedBy, 0);
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_EQ(run.out, "Runtime error 101 at 0002:0040.\r\n");
  EXPECT_EQ(static_cast<std::uint64_t>(Status().st_size), kSize);
  EXPECT_EQ(Tail(kSize - 5), "HEAD|TAIL!");
  EXPECT_EQ(ModifiedOf(desc), kTime);
}

}  // namespace
}  // namespace veskar::test
