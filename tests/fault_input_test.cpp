// The program against bad input, end to end: templates of every byte, huge or cut short, a
// template that is not a file, and odd directories and names. Each ends as it must, in
// bounded time, and leaves the description file either exactly as it was or with exactly the
// expected text appended and its time put back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/program.h"
#include "update/template_codes.h"

namespace veskar::test {
namespace {

const HostTime kDescTime{UtcSeconds(1999, 8, 15, 14, 30, 0), 5};

// A file area holding only FILE_ID.DIZ of 15 August 1999, and an installed veskar.
class InputFault : public ::testing::Test {
 protected:
  void SetUp() override { MakeDescription(area.path()); }

  static void MakeDescription(const std::string& dir) {
    WriteFile(dir + "/FILE_ID.DIZ", "desc\r\n");
    SetModified(dir + "/FILE_ID.DIZ", kDescTime);
  }
  std::string Desc() const { return area / "FILE_ID.DIZ"; }
  FileState Appended(const std::string& text) const {
    return FileState{"desc\r\n" + text, kDescTime};
  }

  Installation veskar;
  TempDir area;
};

// Every byte value, in order, as a template: all are copied but the code "&'" (0x26 0x27).
TEST_F(InputFault, EveryByteValueIsCopiedButTheCode) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  veskar.SetTemplate(all);
  std::string expected = all;
  expected.erase(0x26, 2);

  const RunResult run = veskar.Run({area.path()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(StateOf(Desc()), Appended(expected));
}

// Every byte value after "&": the code letters of the table, in either case, give their facts,
// every other byte nothing.
TEST_F(InputFault, EveryByteValueAfterTheCodeCharacter) {
  SurveyResult facts;  // the area's: its description file alone, no info file
  facts.descDate = facts.oldestDate = facts.newestDate = "99-08-15";
  facts.infoDate = "MISSING";
  facts.fileCount = 1;
  std::string appended;
  for (int first = 0; first < 256; first += 16) {
    std::string tmpl, expected;
    for (int b = first; b < first + 16; ++b) {
      tmpl += '&';
      tmpl += static_cast<char>(b);
      tmpl += '|';
      for (const TemplateCode& code : kTemplateCodes) {
        if (b != code.letter && b != code.letter - 'A' + 'a') continue;
        expected += code.text ? facts.*code.text : std::to_string(facts.*code.number);
      }
      expected += '|';
    }
    veskar.SetTemplate(tmpl);
    const RunResult run = veskar.Run({area.path(), "-"});
    ASSERT_EQ(run.exitCode, 0) << "codes from " << first;
    appended += expected;
    ASSERT_EQ(StateOf(Desc()), Appended(appended)) << "codes from " << first;
  }
}

// Templates that end oddly, cross the 64 KiB read blocks, or are 64 MiB long.
struct TemplateCase {
  const char* name;
  std::function<std::string()> bytes;
  int exitCode;
  std::string out;
  std::string appended;
};

void PrintTo(const TemplateCase& c, std::ostream* os) {
  *os << c.name;
}

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

const std::string kPastEndOnCode = "Runtime error 100 at 0001:0020.\r\n";
constexpr std::size_t k64KiB = 64 * 1024;
constexpr std::size_t k64MiB = 64 * 1024 * 1024;

std::vector<TemplateCase> TemplateCases() {
  return {
      {"PairOfCodeCharacters", [] { return std::string("a&&"); }, 0, "", "a"},
      {"ThreeCodeCharacters", [] { return std::string("a&&&"); }, 100, kPastEndOnCode, ""},
      {"LoneCodeCharacter", [] { return std::string("&"); }, 100, kPastEndOnCode, ""},
      {"CodeAcrossTwoReadBlocks",  // "&" is the last byte of the first 64 KiB, "D" the next
       [] { return Repeat("&x", k64KiB / 2 - 1) + "a&D"; }, 0, "", "a990815"},
      {"CodeCharacterEndsAFullBlock", [] { return Repeat("&x", k64KiB / 2 - 1) + "a&"; }, 100,
       kPastEndOnCode, ""},
      {"CodeAfter64MiB", [] { return Repeat("&x", k64MiB / 2 - 1) + "&D"; }, 0, "", "990815"},
      {"Plain64MiBCutAt255", [] { return std::string(k64MiB, 'p'); }, 0, "", std::string(255, 'p')},
      {"CodeCharacterEnds64MiB", [] { return std::string(k64MiB - 1, 'p') + "&"; }, 100,
       kPastEndOnCode, ""},
  };
}

class TemplateShape : public InputFault, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(TemplateShape, EndsAsItMustAndAppendsAllOrNothing) {
  veskar.SetTemplate(GetParam().bytes());
  const RunResult run = veskar.Run({area.path()});
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  EXPECT_EQ(run.out, GetParam().out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(StateOf(Desc()), Appended(GetParam().appended));
}

INSTANTIATE_TEST_SUITE_P(Templates, TemplateShape, ::testing::ValuesIn(TemplateCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A template that is no regular file is not read: the cannot-find report, at once,
// even where reading it would never end (/dev/zero) or never start (a FIFO).
struct TemplateFileCase {
  const char* name;
  std::function<void(const std::string& path)> make;
};

void PrintTo(const TemplateFileCase& c, std::ostream* os) {
  *os << c.name;
}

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
  EXPECT_EQ(run.err, " \r\nError! Can not find:  " + veskar.TemplatePath() + "\r\n");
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
    [](const auto& info) { return std::string(info.param.name); });

// Directory names no shell would type without quotes, given as the argument.
class DirectoryName : public InputFault, public ::testing::WithParamInterface<std::string> {};

TEST_P(DirectoryName, IsUsedAsItIs) {
  const std::string dir = area / GetParam();
  MakeDir(dir);
  MakeDescription(dir);
  veskar.SetTemplate("&D &F");
  const RunResult run = veskar.Run({dir, "-"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(StateOf(dir + "/FILE_ID.DIZ"), Appended("99-08-15 1"));
  EXPECT_EQ(StateOf(Desc()), Appended(""));
}

INSTANTIATE_TEST_SUITE_P(Names, DirectoryName,
                         ::testing::Values("with blanks", "new\nline", "tab\there",
                                           "\xff\xfe not utf-8 \xc3", "*?[wild]", "-dash",
                                           "trailing blank ", "back\\slash", ".hidden",
                                           std::string(255, 'n')),
                         [](const auto& info) {
                           std::string n = "n";
                           n += std::to_string(info.index);
                           for (char c : info.param.substr(0, 20)) {
                             n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return n;
                         });

// Arguments that name the area in a roundabout way, or name no directory at all.
struct ArgumentCase {
  const char* name;
  std::function<std::string(const std::string& area)> argument;
  int exitCode;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) {
  *os << c.name;
}

class DirectoryArgument : public InputFault, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(DirectoryArgument, FindsTheAreaOrStopsQuietly) {
  veskar.SetTemplate("+");
  const std::string argument = GetParam().argument(area.path());
  const RunResult run = veskar.Run({argument});
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(StateOf(Desc()), Appended(GetParam().exitCode == 0 ? "+" : ""));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, DirectoryArgument,
    ::testing::Values(
        ArgumentCase{"DoubleSeparator", [](const std::string& a) { return a + "//"; }, 0},
        ArgumentCase{"DotAtTheEnd", [](const std::string& a) { return a + "/."; }, 0},
        ArgumentCase{"UpAndBack",
                     [](const std::string& a) { return a + "/../" + a.substr(a.rfind('/') + 1); },
                     0},
        ArgumentCase{"LinkToTheArea",
                     [](const std::string& a) {
                       // Inside the area, so that it goes with it.
                       symlink(a.c_str(), (a + "/self").c_str());
                       return a + "/self";
                     },
                     0},
        ArgumentCase{"ThroughAFile", [](const std::string& a) { return a + "/FILE_ID.DIZ/x"; }, 1},
        ArgumentCase{"AFifo",
                     [](const std::string& a) {
                       mkfifo((a + "/pipe").c_str(), 0644);
                       return a + "/pipe";
                     },
                     1},
        ArgumentCase{"ADevice", [](const std::string&) { return std::string("/dev/zero"); }, 1},
        ArgumentCase{"LongerThanPathMax",
                     [](const std::string& a) {
                       std::string p = a;
                       while (p.size() < 5000) p += "/.";
                       return p;
                     },
                     0}),
    [](const auto& info) { return std::string(info.param.name); });

// Odd file names in the area are files like any other: counted, dated, and an info file.
TEST_F(InputFault, OddFileNamesAreCountedAndDated) {
  const std::string longInfo = std::string(251, 'i') + ".nfo";  // 255 bytes
  const std::vector<std::pair<std::string, std::int64_t>> files{
      {longInfo, UtcSeconds(1996, 3, 1)},
      {"with blank.zip", UtcSeconds(1997, 1, 1)},
      {"new\nline.zip", UtcSeconds(1984, 2, 29)},
      {"\xff\xfe.zip", UtcSeconds(2001, 9, 9)},
      {std::string(255, 'z'), UtcSeconds(1998, 1, 1)},
      {"FILE_ID.DIZ ", UtcSeconds(1990, 1, 1)},
  };
  for (const auto& [name, seconds] : files) {
    WriteFile(area / name, "x");
    SetModified(area / name, HostTime{seconds, 0});
  }
  veskar.SetTemplate("&F &N &O &W");
  const RunResult run = veskar.Run({area.path(), "-"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(StateOf(Desc()), Appended("7 96-03-01 84-02-29 101-09-09"));
  EXPECT_EQ(ReadFile(area / "FILE_ID.DIZ "), "x");
}

// Names that only look like the description file are not it: the run stops, nothing changes
// and nothing is created.
TEST_F(InputFault, NamesLikeTheDescriptionAreNotIt) {
  ASSERT_EQ(unlink(Desc().c_str()), 0);
  const std::vector<std::string> nearMisses{
      "FILE_ID.DIZ ", " FILE_ID.DIZ",        "FILE_ID.DIZ\n",      "FILE_ID.DIZ.", "FILE_ID.DI",
      "FILE_ID.DIZZ", "FILE_ID\xc4\xb0.DIZ", "F\xc4\xb0LE_ID.DIZ", "FILE-ID.DIZ",  "FILE_ID"};
  for (const std::string& name : nearMisses) {
    WriteFile(area / name, "x");
    SetModified(area / name, kDescTime);
  }
  veskar.SetTemplate("+");
  const RunResult run = veskar.Run({area.path()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  for (const std::string& name : nearMisses) {
    EXPECT_EQ(StateOf(area / name), (FileState{"x", kDescTime})) << name;
  }
  EXPECT_EQ(DirectoryOrder(area.path()).size(), nearMisses.size());
}

// A hundred thousand files: every one counted, the oldest and newest found wherever they lie.
TEST_F(InputFault, HundredThousandFiles) {
  constexpr int kFiles = 100000;
  const HostTime usual{UtcSeconds(1999, 1, 1), 0};
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "F";
    name += std::to_string(i);
    WriteFile(area / name, "");
    SetModified(area / name, usual);
  }
  SetModified(area / "F61803", HostTime{UtcSeconds(1985, 5, 5), 0});
  SetModified(area / "F31415", HostTime{UtcSeconds(2005, 6, 6), 0});
  veskar.SetTemplate("&F &O &W");
  const RunResult run = veskar.Run({area.path(), "-"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(StateOf(Desc()), Appended("100001 85-05-05 105-06-06"));
}

}  // namespace
}  // namespace veskar::test
