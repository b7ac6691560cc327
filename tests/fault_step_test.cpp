// A real run on real files, with one change made to the disk between the survey and the append,
// where no outside process could be timed to make it: through a host that passes every service
// to the native one and makes the change just before the append opens the description file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "run/run_sequence.h"
#include "support/area.h"

namespace veskar::test {
namespace {

class ChangeBeforeAppend final : public Host {
 public:
  ChangeBeforeAppend(std::string programPath, std::function<void()> change)
      : real_(NativeHost()), programPath_(std::move(programPath)), change_(std::move(change)) {}

  std::string output;
  std::vector<std::string> console;

  std::string ProgramPath() override { return programPath_; }
  DosError ForEachOrdinaryFile(const std::string& dir, FileVisitor& visitor) override {
    return real_.ForEachOrdinaryFile(dir, visitor);
  }
  std::unique_ptr<OpenFile> OpenExisting(const std::string& path, Access access,
                                         DosError& error) override {
    if (access == Access::kReadWrite) Change();
    return real_.OpenExisting(path, access, error);
  }
  std::unique_ptr<OpenFile> OpenFound(const std::string& dir, std::string_view name, Access access,
                                      DosError& error) override {
    if (access == Access::kReadWrite) Change();
    return real_.OpenFound(dir, name, access, error);
  }
  void ConsoleLine(std::string_view text, ConsoleColour) override { console.emplace_back(text); }
  DosError StandardOutput(std::string_view text) override {
    output += text;
    return kNoError;
  }
  void StandardError(std::string_view text) override { output += text; }
  void Wait(int) override {}
  void HoldBreaks() override { real_.HoldBreaks(); }
  void ReleaseBreaks() override { real_.ReleaseBreaks(); }

 private:
  void Change() {
    if (change_) change_();
    change_ = nullptr;
  }

  Host& real_;
  std::string programPath_;
  std::function<void()> change_;
};

const HostTime kDescTime{UtcSeconds(1999, 8, 15, 14, 30, 0), 999};

struct StepCase {
  const char* name;
  // Changes the area (and may use `elsewhere`) after the survey.
  std::function<void(const std::string& area, const std::string& elsewhere)> change;
  int exitCode;
  std::string output;
  std::vector<std::string> listing;  // the area's names afterwards, sorted
};

void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name;
}

class BetweenSurveyAndAppend : public ::testing::TestWithParam<StepCase> {};

TEST_P(BetweenSurveyAndAppend, EndsAsTheOpenDoesAndCreatesNothing) {
  const StepCase& c = GetParam();
  TempDir program, area, elsewhere;
  WriteFile(program / "VESKAR.CTL", "Added &D\r\n");
  WriteFile(area / "FILE_ID.DIZ", "desc\r\n");
  SetModified(area / "FILE_ID.DIZ", kDescTime);
  WriteFile(area / "A.ZIP", "a");
  const FileState before = StateOf(area / "FILE_ID.DIZ");

  ChangeBeforeAppend host(program / "veskar", [&] { c.change(area.path(), elsewhere.path()); });
  const int exitCode = RunVeskar(host, {area.path()});

  EXPECT_EQ(exitCode, c.exitCode);
  EXPECT_EQ(host.output, c.output);
  EXPECT_TRUE(host.console.empty());
  std::vector<std::string> listing;
  struct stat st {};
  if (stat(area.path().c_str(), &st) == 0) listing = DirectoryOrder(area.path());
  std::sort(listing.begin(), listing.end());
  EXPECT_EQ(listing, c.listing);
  // Whatever the description was moved to, or still is, it holds what it held.
  for (const std::string& path : {area / "FILE_ID.DIZ", elsewhere / "moved"}) {
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && c.exitCode != 0) {
      EXPECT_EQ(StateOf(path), before) << path;
    }
  }
}

const std::string kOpen2 = "Runtime error 002 at 0002:0010.\r\n";
const std::string kOpen5 = "Runtime error 005 at 0002:0010.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Changes, BetweenSurveyAndAppend,
    ::testing::Values(StepCase{"Removed",
                               [](const std::string& a, const std::string&) {
                                 unlink((a + "/FILE_ID.DIZ").c_str());
                               },
                               2,
                               kOpen2,
                               {"A.ZIP"}},
                      StepCase{"ReplacedByALinkToAFileElsewhere",
                               [](const std::string& a, const std::string& e) {
                                 rename((a + "/FILE_ID.DIZ").c_str(), (e + "/moved").c_str());
                                 symlink((e + "/moved").c_str(), (a + "/FILE_ID.DIZ").c_str());
                               },
                               5,
                               kOpen5,
                               {"A.ZIP", "FILE_ID.DIZ"}},
                      StepCase{"ReplacedByAFifo",
                               [](const std::string& a, const std::string& e) {
                                 rename((a + "/FILE_ID.DIZ").c_str(), (e + "/moved").c_str());
                                 mkfifo((a + "/FILE_ID.DIZ").c_str(), 0644);
                               },
                               2,
                               kOpen2,
                               {"A.ZIP", "FILE_ID.DIZ"}},
                      StepCase{"ReplacedByADirectory",
                               [](const std::string& a, const std::string& e) {
                                 rename((a + "/FILE_ID.DIZ").c_str(), (e + "/moved").c_str());
                                 MakeDir(a + "/FILE_ID.DIZ");
                               },
                               2,
                               kOpen2,
                               {"A.ZIP", "FILE_ID.DIZ"}},
                      StepCase{"MadeReadOnly",
                               [](const std::string& a, const std::string&) {
                                 chmod((a + "/FILE_ID.DIZ").c_str(), 0444);
                               },
                               5,
                               kOpen5,
                               {"A.ZIP", "FILE_ID.DIZ"}},
                      StepCase{"AreaRemoved",
                               [](const std::string& a, const std::string&) { RemoveTree(a); },
                               3,
                               "Runtime error 003 at 0002:0010.\r\n",
                               {}},
                      StepCase{"RenamedInOtherLetterCase",
                               [](const std::string& a, const std::string&) {
                                 rename((a + "/FILE_ID.DIZ").c_str(), (a + "/file_id.diz").c_str());
                               },
                               0,
                               "",
                               {"A.ZIP", "file_id.diz"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar::test
