// Too few file descriptors (RLIMIT_NOFILE): the run ends as the first operation that cannot
// get one does, and changes nothing.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "support/area.h"
#include "support/case_name.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

using test::PrintTo;

// Too few file descriptors. Standard input, output and error take 0 to 2; resolving the area
// needs two more at a time, and the run then keeps one open on it to the end, one on the lock file
// of its locks (which needs two while it is found; without them the run takes no locks) and, from
// the survey on, the listing's handle on the description. Then the template needs two (its
// directory and the file) and the append one (and one more, kept, for /proc's directory of the
// run's descriptors where it can have it), so with one short the template's open is the first to
// fail. (With a limit of 3 the program cannot even be loaded: the dynamic loader needs a
// descriptor for its libraries.) The run raises its soft limit to the hard one at its start.
struct DescriptorCase {
  const char* name;
  rlim_t limit;
  std::string expected;
  rlim_t hardLimit = 0;  // 0: the same as the soft one
};

class DescriptorLimit : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorLimit, EndsAsTheFailingOperationDoes) {
  VESKAR_SKIP_IF(TestWrapper().empty() ? "" : "the wrapper needs descriptors of its own");
  VESKAR_SKIP_IF(kAddressSanitizer ? "the sanitizer runtime needs descriptors of its own" : "");
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area;
  const std::string desc = area / "FILE_ID.DIZ";
  MakeArea(area.path(), {Description()});
  const FileState before = StateOf(desc);
  RunOptions options;
  const rlim_t limit = GetParam().limit;
  const rlim_t hard = GetParam().hardLimit != 0 ? GetParam().hardLimit : limit;
  options.beforeExec = [limit, hard] {
    const struct rlimit l { limit, hard };
    setrlimit(RLIMIT_NOFILE, &l);
  };
  const RunResult run = veskar.Run({area.path()}, options);
  std::string expected = GetParam().expected;
  const std::string marker = "PROGRAMDIR";
  if (const std::size_t at = expected.find(marker); at != std::string::npos) {
    expected.replace(at, marker.size(), veskar.ProgramDir());
  }
  EXPECT_EQ(Outcome(run, StateOf(desc), before, "Added 990815\r\n"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, DescriptorLimit,
    ::testing::Values(
        // The area cannot be resolved: it counts as not there.
        DescriptorCase{"NoneForTheArea", 4, "exit 1, signal 0, out [], err [], file whole"},
        // The template cannot be opened, whatever the cause: the cannot-find report.
        DescriptorCase{"OneForTheHeldAreaOnly", 5,
                       "exit 1, signal 0, out [], err [ \r\nError! Can not find:  "
                       "PROGRAMDIRVESKAR.CTL\r\n], file whole"},
        DescriptorCase{"OneShortOfEnough", 7,
                       "exit 1, signal 0, out [], err [ \r\nError! Can not find:  "
                       "PROGRAMDIRVESKAR.CTL\r\n], file whole"},
        DescriptorCase{"Enough", 8, "exit 0, signal 0, out [], err [], text appended"},
        // Too few below a hard limit that is enough: the run raises its own.
        DescriptorCase{"TooFewBelowAHardLimitOfEnough", 4,
                       "exit 0, signal 0, out [], err [], text appended", 8}),
    CaseName());

}  // namespace
}  // namespace veskar::test
