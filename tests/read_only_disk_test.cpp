// A read-only file system, made two ways: a tmpfs remounted read-only, a read-only bind mount.
// The run ends with the write-protect error, 150, and changes nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/area.h"
#include "support/private_mounts.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

// Why the area cannot be made read-only here (an outcome InPrivateMounts skips with).
std::string SkipReason(const char* what) {
  return std::string("skip: ") + what + ": " + std::strerror(errno);
}

// A read-only file system, made two ways: a tmpfs remounted read-only, a read-only bind mount.
class ReadOnlyFileSystem : public ::testing::TestWithParam<bool> {};

TEST_P(ReadOnlyFileSystem, EndsWith150AndChangesNothing) {
  const bool remount = GetParam();
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area;
  const std::string desc = area / "FILE_ID.DIZ";
  const std::string outcome = InPrivateMounts([&]() -> std::string {
    if (remount && !MountTmpfs(area.path(), "size=64k")) return SkipReason("cannot mount a tmpfs");
    MakeArea(area.path(), {Description()});
    const FileState before = StateOf(desc);
    if (!(remount ? RemountReadOnly(area.path()) : BindReadOnly(area.path()))) {
      return SkipReason("cannot make the area read-only");
    }
    const RunResult run = veskar.Run({area.path()});
    return Outcome(run, StateOf(desc), before, "");
  });
  VESKAR_SKIP_IF(SkippedIn(outcome));
  EXPECT_EQ(outcome,
            "exit 150, signal 0, out [Runtime error 150 at 0002:0010.\r\n], err [], file whole");
}

INSTANTIATE_TEST_SUITE_P(Mounts, ReadOnlyFileSystem, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "RemountedTmpfs" : "ReadOnlyBind");
});

}  // namespace
}  // namespace veskar::test
