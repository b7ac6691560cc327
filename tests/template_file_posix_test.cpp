// What only a POSIX host lets the template be: a FIFO, a device, a link to a directory or to
// nothing, none of them read; and where the program finds its template without /proc.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/area_fixture.h"
#include "support/case_name.h"
#include "support/private_mounts.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

using test::PrintTo;

// A template that is no regular file is not read: the cannot-find report, at once,
// even where reading it would never end (/dev/zero) or never start (a FIFO).
struct TemplateFileCase {
  const char* name;
  std::function<void(const std::string& path)> make;
};

class TemplateFileKind : public InputFault,
                         public ::testing::WithParamInterface<TemplateFileCase> {};

TEST_P(TemplateFileKind, IsNotATemplate) {
  unlink(veskar.TemplatePath().c_str());
  GetParam().make(veskar.TemplatePath());
  // A writer holds any FIFO open, so that an open of it would succeed and a read would wait.
  const int writer = open(veskar.TemplatePath().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  const RunResult run = veskar.Run({area.path()});
  if (writer >= 0) close(writer);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, veskar.CannotFindReport());
  EXPECT_EQ(StateOf(Desc()), Appended(""));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TemplateFileKind,
    ::testing::Values(
        TemplateFileCase{"FifoWithAWriter",
                         [](const std::string& path) { mkfifo(path.c_str(), 0644); }},
        TemplateFileCase{"LinkToAFifo",
                         [](const std::string& path) {
                           const std::string fifo = path.substr(0, path.rfind('/')) + "/fifo";
                           mkfifo(fifo.c_str(), 0644);
                           symlink(fifo.c_str(), path.c_str());
                         }},
        TemplateFileCase{"LinkToDevZero",
                         [](const std::string& path) { symlink("/dev/zero", path.c_str()); }},
        TemplateFileCase{"LinkToADirectory",
                         [](const std::string& path) { symlink("/", path.c_str()); }},
        TemplateFileCase{"DanglingLink",
                         [](const std::string& path) { symlink("no-such-file", path.c_str()); }}),
    CaseName());

// Without /proc the program finds itself from the name it was started under, never from the
// current directory while that name gives a file: an uploader's VESKAR.CTL there is not read.
TEST(HostileArea, WithoutProcTheTemplateBesideTheProgramIsRead) {
  VESKAR_SKIP_IF(TestWrapper().empty() ? "" : "the wrapper is the program that is started");
  VESKAR_SKIP_IF(kQemuProgram ? "qemu-user answers /proc/self/exe itself: the program never sees "
                                "/proc gone"
                              : "");
  VESKAR_SKIP_IF(kAddressSanitizer ? "the sanitizer runtime cannot start without /proc" : "");
  Installation veskar;
  veskar.SetTemplate("Beside &D\r\n");
  TempDir area, parent;
  WriteFile(area / "FILE_ID.DIZ", "desc\r\n");
  WriteFile(parent / "VESKAR.CTL", "Planted\r\n");
  const std::string programDir = veskar.program().substr(0, veskar.program().rfind('/'));
  const std::string installName = programDir.substr(programDir.rfind('/') + 1);

  const std::string outcome = InPrivateMounts([&]() -> std::string {
    if (mount("tmpfs", "/proc", "tmpfs", 0, "size=4k") != 0) {
      return std::string("skip: cannot hide /proc: ") + std::strerror(errno);
    }
    char self[16];
    if (readlink("/proc/self/exe", self, sizeof self) >= 0) return "skip: /proc still there";
    struct Start {
      const char* how;
      std::string argv0;
      std::string cwd;
      std::vector<std::string> env;
      std::string expected;  // the line the run adds
    };
    const std::vector<Start> starts{
        {"by its path", veskar.program(), parent.path(), {}, "Beside 990815\r\n"},
        {"by a relative path",
         installName + "/veskar",
         programDir + "/..",
         {},
         "Beside 990815\r\n"},
        {"found in PATH",
         "veskar",
         parent.path(),
         {"PATH=/nonexistent::" + programDir},
         "Beside 990815\r\n"},
        {"under a name that gives no file",
         "no-such-veskar",
         parent.path(),
         {"PATH=/nonexistent"},
         "Planted\r\n"},
    };
    std::string report;
    for (const Start& start : starts) {
      MakeArea(area.path(), {Description()});
      RunOptions options;
      options.argv0 = start.argv0;
      options.cwd = start.cwd;
      options.env = start.env;
      const RunResult run = veskar.Run({area.path()}, options);
      const std::string added = ReadFile(area / "FILE_ID.DIZ").substr(6);
      if (run.exitCode != 0 || added != start.expected) {
        report += std::string(start.how) + ": exit " + std::to_string(run.exitCode) + ", added [" +
                  added + "] " + run.err + "; ";
      }
    }
    return report.empty() ? "ok" : report;
  });
  VESKAR_SKIP_IF(SkippedIn(outcome));
  EXPECT_EQ(outcome, "ok");
}

}  // namespace
}  // namespace veskar::test
