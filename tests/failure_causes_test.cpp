// Each way a description can refuse its text, on real files: the collection's failure line names
// the cause and keeps the number and the location of the report, and a run of the area alone
// writes the run-time error report byte for byte as it always has. The description is left as it
// was, and the collection's other area gets its text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/area.h"
#include "support/case_name.h"
#include "support/collection.h"
#include "support/other_user.h"
#include "support/program.h"
#include "support/skip.h"

namespace veskar::test {
namespace {

using test::PrintTo;

// The collection of a case: the area "a" whose description refuses, the area "b" that takes its
// text, and a directory outside the collection.
struct Places {
  std::string root;
  std::string elsewhere;
  std::string Area() const { return root + "/a"; }
  std::string Desc() const { return root + "/a/FILE_ID.DIZ"; }
};

enum class Runner { kTestUser, kUnprivileged };

struct CauseCase {
  const char* name;
  Hosts hosts;
  Runner runner;
  std::function<void(const Places&)> prepare;
  // Another program has the description open for writing while the runs go on.
  bool heldForWriting;
  int number;
  std::string words;
};

void Own(const std::string& path, uid_t user) {
  if (lchown(path.c_str(), user, user) != 0) {
    throw std::runtime_error("lchown " + path + ": " + std::strerror(errno));
  }
}

class FailureCause : public ::testing::TestWithParam<CauseCase> {};

TEST_P(FailureCause, IsNamedInTheCollectionsLineAndTheReportStaysAsItWas) {
  const CauseCase& c = GetParam();
  VESKAR_SKIP_IF(ShowsAnotherHost(c.hosts));
  if (c.runner == Runner::kUnprivileged) VESKAR_SKIP_IF(NeedsRoot("to run as another user"));
  const ReachableDir scratch;
  Installation veskar("veskar", scratch.path());
  veskar.SetTemplate("Added &D\r\n");
  TempDir root(scratch.path()), elsewhere(scratch.path());
  const Places places{root.path(), elsewhere.path()};
  MakeSimpleAreas(root.path(), {"a", "b"});
  RunOptions options;
  if (c.runner == Runner::kUnprivileged) {
    ASSERT_EQ(chmod(veskar.ProgramDir().c_str(), 0755), 0);
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
    for (const std::string& path : {root.path(), root / "a", root / "b", root / "b/FILE_ID.DIZ"}) {
      Own(path, kUnprivileged);
    }
    options = RunAs(kUnprivileged, scratch);
  }
  c.prepare(places);
  if (c.heldForWriting && !kWindowsProgram && access(places.Desc().c_str(), W_OK) != 0) {
    GTEST_SKIP() << "no other program may hold this file open for writing here (needs root)";
  }
  const FileState before = StateOf(places.Desc());

  const auto run = [&](std::vector<std::string> args) {
    if (!c.heldForWriting) return veskar.Run(args, options);
    if (kWindowsProgram) {
      // The holder is a Windows program, whose open wine's sharing rules see.
      // (Built up in place: g++ 12 warns wrongly (-Wrestrict) on "literal" + a temporary.)
      args.insert(args.begin(), HostPath(veskar.program()));
      std::string line;
      for (const std::string& word : args) {
        line += line.empty() ? "\"" : " \"";
        line += word;
        line += '"';
      }
      return RunProgram({CommandStarter(), "--holding", "write", HostPath(places.Desc()), line});
    }
    const int writer = open(places.Desc().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (writer < 0) throw std::runtime_error("open " + places.Desc() + ": " + std::strerror(errno));
    const RunResult result = veskar.Run(args, options);
    close(writer);
    return result;
  };
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", c.number);

  const RunResult all = run({"-r", HostPath(root.path()), "-"});
  EXPECT_EQ(all.exitCode, c.number);
  EXPECT_EQ(all.out, "");
  EXPECT_EQ(all.err, "veskar: " + HostDir(places.Area()) + "FILE_ID.DIZ: Runtime error " + digits +
                         " at 0002:0010 (" + c.words + ")\n");
  EXPECT_EQ(StateOf(places.Desc()), before);
  EXPECT_EQ(StateOf(root / "b/FILE_ID.DIZ"),
            (FileState{"desc\r\nAdded 99-08-15\r\n", AtHostPrecision(kDescTime)}));

  const RunResult one = run({HostPath(places.Area()), "-"});
  EXPECT_EQ(one.exitCode, c.number);
  EXPECT_EQ(one.out, "Runtime error " + std::string(digits) + " at 0002:0010.\r\n");
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(StateOf(places.Desc()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailureCause,
    ::testing::Values(
        CauseCase{"ReadOnly", Hosts::kBoth, Runner::kTestUser,
                  [](const Places& p) { ASSERT_EQ(chmod(p.Desc().c_str(), 0444), 0); }, false, 5,
                  "read-only"},
        CauseCase{"HardLinked", Hosts::kBoth, Runner::kTestUser,
                  [](const Places& p) {
                    ASSERT_EQ(link(p.Desc().c_str(), (p.elsewhere + "/SECOND.DIZ").c_str()), 0);
                  },
                  false, 5, "a hard link: the file has more than one name"},
        // The test's own link in the test's own directory: one the listing follows, so the
        // area has a description, and the append refuses.
        CauseCase{"SymbolicLink", Hosts::kPosix, Runner::kTestUser,
                  [](const Places& p) {
                    ASSERT_EQ(rename(p.Desc().c_str(), (p.elsewhere + "/REAL.DIZ").c_str()), 0);
                    ASSERT_EQ(symlink((p.elsewhere + "/REAL.DIZ").c_str(), p.Desc().c_str()), 0);
                  },
                  false, 5, "a symbolic link"},
        // Anyone may write it, but only its owner may set its date.
        CauseCase{"AnotherUsersEvenIfAnyoneMayWriteIt", Hosts::kPosix, Runner::kUnprivileged,
                  [](const Places& p) {
                    Own(p.Desc(), kStranger);
                    ASSERT_EQ(chmod(p.Desc().c_str(), 0666), 0);
                  },
                  false, 5, "not the file's owner, so its date cannot be put back"},
        CauseCase{"AnotherUsersThatThisUserMayNotWrite", Hosts::kPosix, Runner::kUnprivileged,
                  [](const Places& p) {
                    Own(p.Desc(), kStranger);
                    ASSERT_EQ(chmod(p.Desc().c_str(), 0644), 0);
                  },
                  false, 5, "its permissions keep this user out"},
        CauseCase{"BeingWrittenByAnotherProgram", Hosts::kPosix, Runner::kTestUser,
                  [](const Places&) {}, true, 32, "another program is writing it"},
        // What the description is decides before anything opens it for writing: another
        // program's open does not turn these into 032.
        CauseCase{"ReadOnlyWhileAnotherProgramWritesIt", Hosts::kPosix, Runner::kTestUser,
                  [](const Places& p) { ASSERT_EQ(chmod(p.Desc().c_str(), 0444), 0); }, true, 5,
                  "read-only"},
        CauseCase{"HardLinkedWhileAnotherProgramWritesIt", Hosts::kPosix, Runner::kTestUser,
                  [](const Places& p) {
                    ASSERT_EQ(link(p.Desc().c_str(), (p.elsewhere + "/SECOND.DIZ").c_str()), 0);
                  },
                  true, 5, "a hard link: the file has more than one name"},
        CauseCase{"OpenForWritingInAnotherProgram", Hosts::kWindows, Runner::kTestUser,
                  [](const Places&) {}, true, 32,
                  "another program has it open for writing, or lets no other program write it"}),
    CaseName());

}  // namespace
}  // namespace veskar::test
