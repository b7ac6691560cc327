// The built program on real directories: the appended bytes, the stamp, the exit code and what
// was printed where.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/program.h"
#include "update/template_codes.h"

namespace veskar::test {
namespace {

// One file to create in a test area. The bytes default to "x", so a case that cares about names
// and times alone can leave them out.
struct AreaFile {
  std::string name;
  std::int64_t seconds;
  std::string bytes = "x";
};

// Dates in the expected texts count years from 1900, so under UTC0 this time prints as 990815
// without a separator and as 99-08-15 with "-".
const std::int64_t kDesc1999 = UtcSeconds(1999, 8, 15, 14, 30, 0);

// An area with the given files, each given its time.
void MakeArea(const std::string& dir, const std::vector<AreaFile>& files) {
  for (const AreaFile& f : files) {
    WriteFile(dir + "/" + f.name, f.bytes);
    // The time is set after the write, since writing would move it to the present. Times given
    // through AreaFile are whole seconds; a test that needs a fraction sets it itself.
    SetModified(dir + "/" + f.name, HostTime{f.seconds, 0});
  }
}

// The Overview's typical run: twelve files, oldest 3 January 1998, newest 15 August 1999.
std::vector<AreaFile> TwelveFiles() {
  // The description carries the newest date and UTIL.ZIP the oldest, so the ends of the range come
  // from different files.
  std::vector<AreaFile> files{{"FILE_ID.DIZ", kDesc1999, "UTIL\r\n"},
                              {"UTIL.ZIP", UtcSeconds(1998, 1, 3, 8, 0, 0)}};
  for (int i = 0; i < 10; ++i) {
    // The ten parts are dated 1 to 10 June 1998, between the two ends, so they add to the count (2
    // + 10 = 12) without moving the range.
    files.push_back({"PART" + std::to_string(i) + ".ARJ", UtcSeconds(1998, 6, 1 + i, 12, 0, 0)});
  }
  return files;
}

// One run that succeeds: the area, the template, the arguments after the directory, and the exact
// bytes expected behind the old ones. The initialisers are positional, so a case that sets a later
// field has to spell out those before it, which is why some give "UTC0" or nullptr.
struct AppendCase {
  const char* name;
  // The description comes first: the test takes the name of files[0] as the file to compare before
  // and after.
  std::vector<AreaFile> files;
  std::string tmpl;
  std::vector<std::string> extraArgs;
  // Compared as a suffix of the old bytes, so an empty string means that the description must stay
  // unchanged.
  std::string appended;
  // A zone without an offset makes the expected dates those given to UtcSeconds, whatever zone the
  // machine is in.
  std::string tz = "UTC0";
  // Runs after the files are made and before the description's state is recorded, so what it does
  // to the area is part of the starting point.
  std::function<void(const std::string& area)> prepare = nullptr;
  Hosts hosts = Hosts::kBoth;
};

std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

// Every code of the table in both cases, "|" after each pair, in an area of `files` whose facts
// with the separator "-" are `facts`.
AppendCase EveryCodeInBothCases(const std::vector<AreaFile>& files, const SurveyResult& facts) {
  // Starts with the template and the expected text empty; the loop extends both together, so they
  // stay in step with the table as codes are added to it.
  AppendCase every{"EveryCodeInBothCases", files, "", {"-"}, ""};
  for (const TemplateCode& code : kTemplateCodes) {
    // A code points to either a text member or a number member of the facts, and a null text
    // pointer selects the number. A count of 2 becomes "2".
    const std::string fact = code.text ? facts.*code.text : std::to_string(facts.*code.number);
    // For the letter D this adds "&D&d|". The sum is an int, so it needs the cast to go into a
    // list of chars.
    every.tmpl += {'&', code.letter, '&', static_cast<char>(code.letter - 'A' + 'a'), '|'};
    // The fact stands twice, once for each case of the letter, so a count of 2 gives "22|". The
    // bar keeps neighbouring facts apart, so a wrong one cannot blend into the next.
    every.appended += fact + fact + "|";
  }
  return every;
}

// Most expected dates follow from the files listed with them. Years are counted from 1900, so 2000
// prints as 100 and 2107 as 207, and dates outside 1980 to 2107 become the nearest end: 1975 gives
// 80-01-01 and 2200 gives 207-12-31.
std::vector<AppendCase> AppendCases() {
  const std::vector<AreaFile> descOnly{{"FILE_ID.DIZ", kDesc1999, "D\r\n"}};
  // The information file is a month older than the description, so each of the two is one end of
  // the date range and a mix-up of the facts shows.
  const std::vector<AreaFile> withInfo{{"FILE_ID.DIZ", UtcSeconds(1997, 6, 2), "D"},
                                       {"INFO.NFO", UtcSeconds(1997, 5, 1)}};
  SurveyResult withInfoFacts;
  // With two files the description's date is also the newest and the information file's also the
  // oldest. The values are written with "-" because the case built from them passes that
  // separator.
  withInfoFacts.descDate = withInfoFacts.newestDate = "97-06-02";
  withInfoFacts.infoDate = withInfoFacts.oldestDate = "97-05-01";
  withInfoFacts.fileCount = 2;
  // In "&&N&x\n&z" the first two bytes form one unknown code, so the N after them is plain text
  // and the result is "N\n". The cap counts expanded bytes: 250 letters leave room for 5 of the 7
  // in MISSING, which gives "MISSI", and the rest of the template is dropped.
  return {
      {"TypicalRun",
       TwelveFiles(),
       "Described &D, files: &F, range &O to &W\r\n",
       {"-"},
       "Described 99-08-15, files: 12, range 98-01-03 to 99-08-15\r\n"},
      {"NoSeparator", descOnly, "&D", {}, "990815"},
      {"SlashSeparator", descOnly, "&D", {"/"}, "99/08/15"},
      {"OnlyFirstCharacterOfSeparator", descOnly, "&D", {"--"}, "99-08-15"},
      {"FurtherArgumentsIgnored", descOnly, "&D", {".", "x", "y"}, "99.08.15"},
      {"InfoAndDescriptionDates", withInfo, "&N&d", {}, "970501970602"},
      EveryCodeInBothCases(withInfo, withInfoFacts),
      {"InfoMissing", descOnly, "&n", {}, "MISSING"},
      {"UnknownCodesDropBothBytes", descOnly, "&&N&x\n&z", {}, "N\n"},
      {"PlainBytesCopiedAsTheyAre",
       descOnly,
       std::string("\t\x1a\xff\x80\r\nno final break", 20),
       {},
       std::string("\t\x1a\xff\x80\r\nno final break", 20)},
      {"CappedAt255Bytes", descOnly, Repeat('a', 300), {}, Repeat('a', 255)},
      {"ReplacementCutAtTheCap",
       descOnly,
       Repeat('a', 250) + "&N tail",
       {},
       Repeat('a', 250) + "MISSI"},
      {"EmptyExpansionLeavesFileAsItWas", descOnly, "&x", {}, ""},
      {"TurnOfTheCentury",
       {{"FILE_ID.DIZ", UtcSeconds(1999, 12, 31, 23, 59, 58)}, {"NEW.ZIP", UtcSeconds(2000, 1, 1)}},
       "&O &W",
       {"-"},
       "99-12-31 100-01-01"},
      {"LastDayOfTheStampRange",
       {{"FILE_ID.DIZ", UtcSeconds(2107, 12, 31, 23, 59, 59)}},
       "&D",
       {"-"},
       "207-12-31"},
      {"DatesOutsideTheRangeClamp",
       {{"FILE_ID.DIZ", kDesc1999},
        {"OLD.ZIP", UtcSeconds(1975, 3, 1)},
        {"FUTURE.ZIP", UtcSeconds(2200, 3, 1)}},
       "&O &W",
       {"-"},
       "80-01-01 207-12-31"},
      // Past 2038-01-19 03:14:07 UTC, the last second a 32-bit time_t holds: a build with one
      // cannot stat such a file (it vanishes from the survey) or dates it wrongly.
      {"DescriptionDatedPast32BitTime",
       {{"FILE_ID.DIZ", UtcSeconds(2038, 1, 19, 3, 14, 8)}},
       "&D &F &O &W",
       {"-"},
       "138-01-19 1 138-01-19 138-01-19"},
      {"FilesEitherSideOf32BitTimeCountedAndDated",
       {{"FILE_ID.DIZ", kDesc1999},
        {"LAST32.ZIP", UtcSeconds(2038, 1, 19, 3, 14, 7)},
        {"FIRST64.NFO", UtcSeconds(2038, 1, 19, 3, 14, 8)},
        {"NEXT.ZIP", UtcSeconds(2038, 1, 20)}},
       "&F &N &O &W",
       {"-"},
       "4 138-01-19 99-08-15 138-01-20"},
      // 2100 is no leap year: the day after 28 February is 1 March.
      {"Year2100CountedAndDated",
       {{"FILE_ID.DIZ", kDesc1999},
        {"FEB.NFO", UtcSeconds(2100, 2, 28, 23, 59, 58)},
        {"MAR.ZIP", UtcSeconds(2100, 3, 1)}},
       "&F &N &W",
       {"-"},
       "3 200-02-28 200-03-01"},
      // 2106-02-07 06:28:16 UTC is 2^32 seconds: where an unsigned 32-bit count wraps.
      {"PastUnsigned32BitTimeCountedAndDated",
       {{"FILE_ID.DIZ", kDesc1999},
        {"WRAP.ZIP", UtcSeconds(2106, 2, 7, 6, 28, 16)},
        {"OLDER.ZIP", UtcSeconds(2106, 2, 7, 6, 28, 15)}},
       "&F &O &W",
       {"-"},
       "3 99-08-15 206-02-07"},
      {"Year2107CountedAndDated",
       {{"FILE_ID.DIZ", UtcSeconds(2107, 1, 1)},
        {"LAST.NFO", UtcSeconds(2107, 12, 31, 23, 59, 58)},
        {"MID.ZIP", UtcSeconds(2107, 6, 15, 12, 0, 0)}},
       "&D &F &N &O &W",
       {"-"},
       "207-01-01 3 207-12-31 207-01-01 207-12-31"},
      // The zone's summer time rule still applies in 2100: 22:30 UTC on 1 July is 00:30 on the
      // 2nd in Central European Summer Time (a fixed +1 would give the 1st).
      {"LocalTimeRulesApplyPast32BitTime",
       {{"FILE_ID.DIZ", UtcSeconds(2100, 7, 1, 22, 30, 0)}},
       "&D",
       {"-"},
       "200-07-02",
       "CET-1CEST,M3.5.0,M10.5.0/3",
       nullptr,
       Hosts::kPosix},
      {"LocalTimeAppliesToDates",
       {{"FILE_ID.DIZ", UtcSeconds(1999, 8, 15, 3, 0, 0)}},
       "&D",
       {"-"},
       "99-08-14",
       "EST5"},
      {"NamesFoundWithoutRegardToCase",
       {{"file_id.diz", kDesc1999}, {"Readme.Nfo", UtcSeconds(1996, 3, 1)}},
       "&N",
       {"-"},
       "96-03-01"},
      {"HiddenFilesAndDirectoriesNotCounted",
       {{"FILE_ID.DIZ", kDesc1999}, {".hidden.nfo", UtcSeconds(1990, 1, 1)}},
       "&F &O &N",
       {"-"},
       "1 99-08-15 MISSING",
       "UTC0",
       [](const std::string& area) {
         // The directory has an information file's name and both it and its content are dated
         // 1985. Counting either would change the count or the oldest date, and taking the
         // directory as the information file would replace MISSING.
         MakeDir(area + "/OLD.NFO");
         WriteFile(area + "/OLD.NFO/INNER.ZIP", "x");
         SetModified(area + "/OLD.NFO/INNER.ZIP", HostTime{UtcSeconds(1985, 1, 1), 0});
         // Set last, because creating INNER.ZIP inside the directory changes the directory's own
         // time.
         SetModified(area + "/OLD.NFO", HostTime{UtcSeconds(1985, 1, 1), 0});
       }},
      {"ReadOnlyFilesCounted",
       {{"FILE_ID.DIZ", kDesc1999}, {"RO.ZIP", UtcSeconds(1995, 2, 3)}},
       "&F &O",
       {"-"},
       "2 95-02-03",
       "UTC0",
       [](const std::string& area) { chmod((area + "/RO.ZIP").c_str(), 0444); }},
      {"LinkToFileCountsAsThatFile",
       descOnly,
       "&F &O",
       {"-"},
       "2 91-04-05",
       "UTC0",
       [](const std::string& area) {
         // The directory itself is not counted and its content is not searched, so the count of 2
         // is the description and the link.
         MakeDir(area + "/elsewhere");
         WriteFile(area + "/elsewhere/target", "t");
         SetModified(area + "/elsewhere/target", HostTime{UtcSeconds(1991, 4, 5), 0});
         // A relative link target is resolved from the directory that holds the link. The expected
         // 91-04-05 is the target's time; the link's own would be the moment it was made.
         symlink("elsewhere/target", (area + "/LINKED.ZIP").c_str());
       },
       Hosts::kPosix},
      {"DanglingLinksDirectoryLinksAndFifosNotCounted",
       descOnly,
       "&F",
       {},
       "1",
       "UTC0",
       [](const std::string& area) {
         // None of the three leads to a regular file: one target does not exist, one is a
         // directory, and the last is a pipe. The count therefore stays at 1 for the description.
         symlink("nothing-here", (area + "/DANGLING.ZIP").c_str());
         symlink("/", (area + "/ROOT.NFO").c_str());
         mkfifo((area + "/PIPE.NFO").c_str(), 0644);
       },
       Hosts::kPosix},
      {"HiddenAndSystemAttributesLeftOut",
       {{"FILE_ID.DIZ", kDesc1999},
        {"HIDDEN.NFO", UtcSeconds(1990, 1, 1)},
        {"SYSTEM.ZIP", UtcSeconds(1985, 1, 1)},
        {"BOTH.ZIP", UtcSeconds(1984, 1, 1)}},
       "&F &O &N",
       {"-"},
       "1 99-08-15 MISSING",
       "UTC0",
       [](const std::string& area) {
         // The values are bits: 0x2 is hidden, 0x4 is system, and 0x6 is both. Each file is older
         // than the description, so one wrongly counted would change the oldest date as well as
         // the count.
         SetDosAttributes(area + "/HIDDEN.NFO", "0x2");
         SetDosAttributes(area + "/SYSTEM.ZIP", "0x4");
         SetDosAttributes(area + "/BOTH.ZIP", "0x6");
       },
       Hosts::kWindows},
      {"ReadOnlyAndArchiveAttributesCounted",
       {{"FILE_ID.DIZ", kDesc1999},
        {"ARCHIVE.ZIP", UtcSeconds(1995, 2, 3)},
        {"RO.NFO", UtcSeconds(1996, 4, 5)}},
       "&F &O &N",
       {"-"},
       "3 95-02-03 96-04-05",
       "UTC0",
       [](const std::string& area) {
         SetDosAttributes(area + "/ARCHIVE.ZIP", "0x20");
         // 0x21 joins the archive bit 0x20 with the read-only bit 0x1, so neither of them, alone
         // or together, may leave a file out.
         SetDosAttributes(area + "/RO.NFO", "0x21");
         chmod((area + "/RO.NFO").c_str(), 0444);
       },
       Hosts::kWindows},
  };
}

// GoogleTest finds this overload through the type's namespace and uses it wherever it shows the
// parameter. Without it the struct would appear as a dump of its bytes.
void PrintTo(const AppendCase& c, std::ostream* os) {
  *os << c.name;
}

class AppendTable : public ::testing::TestWithParam<AppendCase> {};

// Builds the area, records the description, runs the program once and compares bytes and time in
// one step, so text that is right but leaves a new time still fails.
TEST_P(AppendTable, AppendsExpansionAndKeepsStamp) {
  const AppendCase& c = GetParam();
  if (!RunsOn(c.hosts)) GTEST_SKIP() << "shows what another host has";
  Installation veskar;
  veskar.SetTemplate(c.tmpl);
  TempDir area;
  MakeArea(area.path(), c.files);
  if (c.prepare) c.prepare(area.path());
  const std::string desc = area / c.files[0].name;
  // Read after prepare, so that the comparison covers the run's changes alone.
  const FileState before = StateOf(desc);

  std::vector<std::string> args{HostPath(area.path())};
  args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
  RunOptions options;
  options.tz = c.tz;
  const RunResult run = veskar.Run(args, options);

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // The old bytes are part of the expected value, so a run that rewrote or shortened them would
  // fail just as one that appended the wrong text.
  EXPECT_EQ(StateOf(desc), (FileState{before.bytes + c.appended, before.modified}));
}

// The case name becomes part of the test name, so it may hold letters, digits and underscores
// alone and must be unique in its table; GoogleTest stops on a duplicate.
INSTANTIATE_TEST_SUITE_P(Runs, AppendTable, ::testing::ValuesIn(AppendCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The directory is joined to the file name as it is, so it has to end in its separator. The report
// begins with a blank and a line end.
std::string CannotFindReport(const std::string& programDir) {
  return " \r\nError! Can not find:  " + programDir + "VESKAR.CTL\r\n";
}

// One run that must fail and leave the description as it was. The expected outputs are compared
// whole, so an empty string demands silence.
struct FailureCase {
  const char* name;
  // Sets up the area (and the installation); returns the arguments to run with.
  std::function<std::vector<std::string>(const std::string& area, const Installation&)> prepare;
  int exitCode;
  std::string out;
  // When false, standard error must be empty; the report is not merely left unchecked.
  bool cannotFind = false;  // standard error holds the cannot-find report
  Hosts hosts = Hosts::kBoth;
};

const std::string kRuntimeDescOpen5 = "Runtime error 005 at 0002:0010.\r\n";

// The cases fall into three groups. Exit code 1 means that something was not found or is of the
// wrong kind, and it is silent unless it concerns the template. Code 100 is a template that ends
// too early, and 5 a description that may not be opened for writing. For the last two the number
// in the printed report equals the exit code.
std::vector<FailureCase> FailureCases() {
  using Args = std::vector<std::string>;
  return {
      {"NoArguments", [](const std::string&, const Installation&) { return Args{}; }, 1, ""},
      {"EmptyDirectoryArgument",
       [](const std::string&, const Installation&) {
         return Args{"", "-"};
       },
       1, ""},
      {"MissingDirectory",
       [](const std::string& area, const Installation&) {
         return Args{HostPath(area + "/nowhere")};
       },
       1, ""},
      {"FileInPlaceOfDirectory",
       [](const std::string& area, const Installation&) {
         return Args{HostPath(area + "/FILE_ID.DIZ")};
       },
       1, ""},
      {"NoDescriptionFile",
       [](const std::string& area, const Installation&) {
         // Renamed rather than deleted, so the area still holds two files and lacks just the name
         // looked for.
         std::rename((area + "/FILE_ID.DIZ").c_str(), (area + "/FILE_ID.OLD").c_str());
         return Args{HostPath(area)};
       },
       1, ""},
      {"DirectoryNamedLikeTheDescription",
       [](const std::string& area, const Installation&) {
         std::rename((area + "/FILE_ID.DIZ").c_str(), (area + "/SAVED").c_str());
         MakeDir(area + "/FILE_ID.DIZ");
         return Args{HostPath(area)};
       },
       1, ""},
      {"FifoNamedLikeTheDescription",
       [](const std::string& area, const Installation&) {
         std::rename((area + "/FILE_ID.DIZ").c_str(), (area + "/SAVED").c_str());
         // An ordinary open of a pipe with nobody at its other end blocks, so a run that opened it
         // before checking its kind would hang instead of ending with 1.
         mkfifo((area + "/FILE_ID.DIZ").c_str(), 0644);
         return Args{HostPath(area)};
       },
       1, "", false, Hosts::kPosix},
      {"TemplateMissing",
       [](const std::string& area, const Installation& v) {
         // The test body has already written a template by now, so the template cases start by
         // removing or replacing it.
         unlink(v.TemplatePath().c_str());
         return Args{HostPath(area)};
       },
       1, "", true},
      {"TemplateIsADirectory",
       [](const std::string& area, const Installation& v) {
         unlink(v.TemplatePath().c_str());
         MakeDir(v.TemplatePath());
         return Args{HostPath(area)};
       },
       1, "", true},
      {"TemplateIsAFifo",
       [](const std::string& area, const Installation& v) {
         unlink(v.TemplatePath().c_str());
         mkfifo(v.TemplatePath().c_str(), 0644);
         return Args{HostPath(area)};
       },
       1, "", true, Hosts::kPosix},
      {"TemplateEmpty",
       [](const std::string& area, const Installation& v) {
         v.SetTemplate("");
         return Args{HostPath(area)};
       },
       100, "Runtime error 100 at 0001:0010.\r\n"},
      {"TemplateEndsInCodeCharacter",
       [](const std::string& area, const Installation& v) {
         // The first code is complete, but the last "&" has no letter after it. The description
         // must stay unchanged, so the text expanded before that point is not written either.
         v.SetTemplate("Added &D&");
         return Args{HostPath(area)};
       },
       100, "Runtime error 100 at 0001:0020.\r\n"},
      {"ReadOnlyDescription",
       [](const std::string& area, const Installation&) {
         chmod((area + "/FILE_ID.DIZ").c_str(), 0444);
         return Args{HostPath(area)};
       },
       5, kRuntimeDescOpen5},
      // A mirror made with hard links: the text would land in every other name of the file.
      {"HardLinkedDescription",
       [](const std::string& area, const Installation&) {
         MakeDir(area + "/mirror");
         // Both names now lead to one file with a link count of 2. The second name is in a
         // subdirectory, so the area's own listing looks the same as without it.
         link((area + "/FILE_ID.DIZ").c_str(), (area + "/mirror/FILE_ID.DIZ").c_str());
         return Args{HostPath(area)};
       },
       5, kRuntimeDescOpen5},
  };
}

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class FailureTable : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTable, EndsAsSpecifiedAndChangesNothing) {
  const FailureCase& c = GetParam();
  if (!RunsOn(c.hosts)) GTEST_SKIP() << "shows what another host has";
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir area;
  MakeArea(area.path(), {{"FILE_ID.DIZ", kDesc1999, "keep me\r\n"}, {"A.ZIP", kDesc1999}});
  // Comes before the description's state is recorded, because several cases rename it, change its
  // mode or put something else in its place.
  const std::vector<std::string> args = c.prepare(area.path(), veskar);
  const std::string desc = area / "FILE_ID.DIZ";
  struct stat st {};
  // Some cases leave no regular file under this name, and reading a pipe here would block the test
  // itself. lstat looks at the name's own entry instead of following a link.
  const bool descIsFile = lstat(desc.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const FileState before = descIsFile ? StateOf(desc) : FileState{};

  const RunResult run = veskar.Run(args);

  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.cannotFind ? CannotFindReport(veskar.ProgramDir()) : "");
  if (descIsFile) {
    EXPECT_EQ(StateOf(desc), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, FailureTable, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The separator is the first whole character of its argument. A Windows program gets its
// arguments as UTF-16 (wine makes them from UTF-8 here) and writes them in UTF-8.
struct SeparatorCase {
  const char* name;
  std::string argument;
  // Holds the bytes of one whole character, or a single byte where the argument does not begin
  // with a valid one: "\xe2\x80" lacks its third byte, so just "\xe2" is expected.
  std::string separator;  // what goes between the fields
  Hosts hosts = Hosts::kBoth;
};

class SeparatorTable : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(SeparatorTable, WholeFirstCharacterGoesBetweenTheFields) {
  const SeparatorCase& c = GetParam();
  if (!RunsOn(c.hosts)) GTEST_SKIP() << "shows what another host has";
  Installation veskar;
  veskar.SetTemplate("&D");
  TempDir area;
  MakeArea(area.path(), {{"FILE_ID.DIZ", kDesc1999, "D\r\n"}});
  const FileState before = StateOf(area / "FILE_ID.DIZ");
  RunOptions options;
  // The character cases are given in UTF-8, so the run gets a locale with that encoding instead of
  // the one the tests happen to run in.
  options.locale = "C.UTF-8";
  const RunResult run = veskar.Run({HostPath(area.path()), c.argument}, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  // A date has two separators, so a dash of 3 bytes gives 6 + 2 * 3 = 12 bytes. A cut in the
  // middle of the character would show in both places.
  const std::string date = "99" + c.separator + "08" + c.separator + "15";
  EXPECT_EQ(StateOf(area / "FILE_ID.DIZ"), (FileState{before.bytes + date, before.modified}));
}

void PrintTo(const SeparatorCase& c, std::ostream* os) {
  *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SeparatorTable,
    ::testing::Values(SeparatorCase{"EAcute", "\xc3\xa9", "\xc3\xa9"},
                      SeparatorCase{"EnDash", "\xe2\x80\x93", "\xe2\x80\x93"},
                      SeparatorCase{"EuroSignAndMore", "\xe2\x82\xac\xe2\x82\xac-", "\xe2\x82\xac"},
                      SeparatorCase{"FourByteCharacter", "\xf0\x9d\x84\x9e", "\xf0\x9d\x84\x9e"},
                      SeparatorCase{"AsciiBeforeAWideCharacter", "-\xc3\xa9", "-"},
                      // Bytes that begin no character: only POSIX passes them on as they are.
                      SeparatorCase{"InvalidLeadByte", "\xff\xfe", "\xff", Hosts::kPosix},
                      SeparatorCase{"TruncatedSequence", "\xe2\x80", "\xe2", Hosts::kPosix}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test gets a fresh installation and area with one description of 6 bytes. The template's
// count is therefore 1 unless the test adds files.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    veskar.SetTemplate("Added &D, &F files\r\n");
    MakeArea(area.path(), {{"FILE_ID.DIZ", kDesc1999, "desc\r\n"}});
  }
  std::string Desc() const { return area / "FILE_ID.DIZ"; }

  Installation veskar;
  TempDir area;
};

TEST_F(EndToEnd, PutsBackTheExactTimeEvenOutsideTheStampRange) {
  // The first time is an odd second with a fraction, which a DOS stamp with its two-second steps
  // could not hold. The exact time therefore has to be kept apart from the date that goes into the
  // text.
  for (const HostTime time :
       {HostTime{kDesc1999 + 1, 123456789}, HostTime{UtcSeconds(1975, 6, 1), 987654321},
        HostTime{UtcSeconds(2038, 1, 19, 3, 14, 8), 5},  // past a 32-bit time_t
        HostTime{UtcSeconds(2100, 3, 1), 999999999},
        HostTime{UtcSeconds(2106, 2, 7, 6, 28, 16), 0},  // 2^32 seconds
        HostTime{UtcSeconds(2107, 12, 31, 23, 59, 59), 500},
        HostTime{UtcSeconds(2150, 1, 1, 0, 0, 1), 1}}) {
    // The same description serves for each round and grows by a line each time. Setting the time
    // anew makes the rounds independent, since the time alone is checked.
    SetModified(Desc(), time);
    const RunResult run = veskar.Run({HostPath(area.path())});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ModifiedOf(Desc()), AtHostPrecision(time));
  }
}

TEST_F(EndToEnd, AccessTimeIsLeftAlone) {
  // The access time is older than the modification time on purpose: with Linux's relatime rule a
  // plain read moves the access time in just that case, so a run that disturbed it would be
  // noticed.
  const HostTime accessed{UtcSeconds(1990, 1, 2, 3, 4, 5), 123456789};
  const HostTime modified{kDesc1999, 987654321};
  SetTimes(Desc(), accessed, modified);
  const RunResult run = veskar.Run({HostPath(area.path())});
  EXPECT_EQ(run.exitCode, 0);
  // Before the test reads the file, which sets the access time itself.
  EXPECT_EQ(AccessedOf(Desc()), accessed);
  EXPECT_EQ(ModifiedOf(Desc()), AtHostPrecision(modified));
  EXPECT_EQ(ReadFile(Desc()), "desc\r\nAdded 990815, 1 files\r\n");
}

// The second line proves the put-back as well: its date comes from the description's time, so
// without the put-back after the first run it would show the day of the test instead of 99-08-15.
TEST_F(EndToEnd, RunningTwiceAppendsTwiceWithTheFirstStamp) {
  const FileState before = StateOf(Desc());
  ASSERT_EQ(veskar.Run({HostPath(area.path()), "-"}).exitCode, 0);
  ASSERT_EQ(veskar.Run({HostPath(area.path()), "-"}).exitCode, 0);
  const std::string line = "Added 99-08-15, 1 files\r\n";
  EXPECT_EQ(StateOf(Desc()), (FileState{before.bytes + line + line, before.modified}));
}

TEST_F(EndToEnd, FirstInfoFileInDirectoryOrderGivesTheInfoDate) {
  veskar.SetTemplate("&N");
  const std::vector<AreaFile> infos{{"A.NFO", UtcSeconds(1996, 1, 1)},
                                    {"B.NFO", UtcSeconds(1997, 2, 2)},
                                    {"C.NFO", UtcSeconds(1998, 3, 3)}};
  MakeArea(area.path(), infos);
  std::string expected;
  // A directory's order is neither that of creation nor of the alphabet on many file systems, so
  // the expected date is worked out from the real listing. The three dates differ, so the appended
  // one tells which file was used.
  for (const std::string& name : DirectoryOrder(area.path())) {
    if (name == "A.NFO") expected = "960101";
    if (name == "B.NFO") expected = "970202";
    if (name == "C.NFO") expected = "980303";
    if (!expected.empty()) break;
  }
  const std::string before = ReadFile(Desc());
  ASSERT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  EXPECT_EQ(ReadFile(Desc()), before + expected);
}

// Of names that differ only in letter case, the exact name "FILE_ID.DIZ" is the description
// wherever the directory lists it; without it, the first other spelling in directory order.
TEST_F(EndToEnd, OfNamesDifferingOnlyInCaseTheExactNameOrElseTheFirstIsUsed) {
  veskar.SetTemplate("+&D");
  // SetUp has already made the exact name. The two must be separate files, so this needs a
  // directory that tells upper from lower case.
  MakeArea(area.path(), {{"file_id.diz", UtcSeconds(1995, 5, 5), "lower\r\n"}});
  const FileState exactBefore = StateOf(Desc());
  const FileState lowerBefore = StateOf(area / "file_id.diz");
  // The date tells which file was taken for the description: 990815 is the exact name's, 950505
  // would be the other's. The plus sign separates it from the old bytes.
  ASSERT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  EXPECT_EQ(StateOf(Desc()), (FileState{exactBefore.bytes + "+990815", exactBefore.modified}));
  EXPECT_EQ(StateOf(area / "file_id.diz"), lowerBefore);

  ASSERT_EQ(std::remove(Desc().c_str()), 0);
  MakeArea(area.path(), {{"File_Id.Diz", UtcSeconds(1996, 6, 6), "mixed\r\n"}});
  std::string first;
  // With the exact name gone, the listing decides between the two spellings, and the test looks up
  // the first in the same way instead of assuming one.
  for (const std::string& name : DirectoryOrder(area.path())) {
    if (name == "file_id.diz" || name == "File_Id.Diz") {
      first = name;
      break;
    }
  }
  const std::string second = first == "file_id.diz" ? "File_Id.Diz" : "file_id.diz";
  const FileState firstBefore = StateOf(area / first);
  const FileState secondBefore = StateOf(area / second);
  const std::string date = first == "file_id.diz" ? "950505" : "960606";
  ASSERT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  EXPECT_EQ(StateOf(area / first),
            (FileState{firstBefore.bytes + "+" + date, firstBefore.modified}));
  // The spelling that was not chosen must keep its bytes and time, so a run that wrote to both
  // would fail.
  EXPECT_EQ(StateOf(area / second), secondBefore);
}

TEST_F(EndToEnd, RelativeDirectoryWithOrWithoutTrailingSeparator) {
  MakeDir(area / "sub");
  MakeArea(area / "sub", {{"FILE_ID.DIZ", kDesc1999, ""}});
  RunOptions inArea;
  inArea.cwd = area.path();
  // The path is relative to the run's working directory, not the test's. Both spellings must reach
  // the same file, which starts empty, so the two runs leave two equal lines.
  ASSERT_EQ(veskar.Run({"sub"}, inArea).exitCode, 0);
  ASSERT_EQ(veskar.Run({"sub/"}, inArea).exitCode, 0);
  EXPECT_EQ(ReadFile(area / "sub/FILE_ID.DIZ"),
            "Added 990815, 1 files\r\nAdded 990815, 1 files\r\n");
}

TEST_F(EndToEnd, DirectoryPathLongerThan255CharactersIsUsedWhole) {
  std::string dir = area.path();
  for (int i = 0; i < 6; ++i) {
    // Each round adds a separator and 60 letters, so six rounds add 366 characters to the area's
    // path. Every level is made before the next, since a directory needs its parent.
    dir += "/" + std::string(60, static_cast<char>('a' + i));
    MakeDir(dir);
  }
  ASSERT_GT(dir.size(), 300u);  // past MAX_PATH (260) on Windows, too
  MakeArea(dir, {{"FILE_ID.DIZ", kDesc1999, ""}});
  ASSERT_EQ(veskar.Run({HostPath(dir)}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir + "/FILE_ID.DIZ"), "Added 990815, 1 files\r\n");
}

TEST_F(EndToEnd, DirectoryNameWithBlanksIsOneArgument) {
  const std::string dir = area / "new uploads";
  MakeDir(dir);
  MakeArea(dir, {{"FILE_ID.DIZ", kDesc1999, ""}});
  ASSERT_EQ(veskar.Run({HostPath(dir), "-"}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir + "/FILE_ID.DIZ"), "Added 99-08-15, 1 files\r\n");
  // The area's own description is checked too, so a path cut at the blank that ended up in the
  // parent directory would be noticed.
  EXPECT_EQ(ReadFile(Desc()), "desc\r\n");
}

TEST_F(EndToEnd, CountsPast32767Files) {
  veskar.SetTemplate("&F");
  for (int i = 0; i < 40000; ++i) {
    std::string name = "F";
    name += std::to_string(i);  // not "F" + ...: g++ 12 warns wrongly (-Wrestrict) on that
    WriteFile(area / name, "");
  }
  const std::string before = ReadFile(Desc());
  ASSERT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  // The 40000 files and the description make 40001. A signed 16-bit count would wrap to 40001 -
  // 65536 = -25535.
  EXPECT_EQ(ReadFile(Desc()), before + "40001");
}

TEST_F(EndToEnd, ReadOnlyTemplateIsUsed) {
  ASSERT_EQ(chmod(veskar.TemplatePath().c_str(), 0444), 0);
  const RunResult run = veskar.Run({HostPath(area.path())});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(Desc()), "desc\r\nAdded 990815, 1 files\r\n");
}

TEST_F(EndToEnd, TemplateNameFoundWithoutRegardToCase) {
  ASSERT_EQ(std::rename(veskar.TemplatePath().c_str(), veskar.FilePath("veskar.ctl").c_str()), 0);
  EXPECT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  EXPECT_EQ(ReadFile(Desc()), "desc\r\nAdded 990815, 1 files\r\n");
}

TEST_F(EndToEnd, LinkNamedLikeTheDescriptionIsNeverWrittenThrough) {
  // wine follows POSIX links as if they were the files; Windows's own links are reparse
  // points, which the Windows host refuses to write.
  if (kWindowsProgram) GTEST_SKIP() << "POSIX links";
  // The target is an ordinary writable file outside the area, so nothing but the link itself can
  // be the reason for the refusal.
  TempDir elsewhere;
  const std::string target = elsewhere / "precious.txt";
  WriteFile(target, "do not touch\r\n");
  SetModified(target, HostTime{kDesc1999, 0});
  ASSERT_EQ(unlink(Desc().c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), Desc().c_str()), 0);
  const FileState before = StateOf(target);

  const RunResult run = veskar.Run({HostPath(area.path())});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out, kRuntimeDescOpen5);
  // The target's bytes and time are both compared, so even a write that was taken back without
  // restoring the time would fail.
  EXPECT_EQ(StateOf(target), before);
}

// The run holds its area from the survey to the end: under Windows's sharing rules nobody can
// rename it meanwhile, so its path keeps leading to the directory the run works on.
TEST_F(EndToEnd, HeldAreaCannotBeRenamedWhileTheRunLasts) {
  if (!kWindowsProgram) GTEST_SKIP() << "a POSIX directory can be renamed while it is open";
  // Without a template the run ends after the two-second wait of the cannot-find report,
  // still holding the area.
  ASSERT_EQ(unlink(veskar.TemplatePath().c_str()), 0);
  const std::string moved = area.path() + "-moved";
  // Zero is what a successful rename returns, so the check for 32 also fails if the rename was
  // never tried during the run.
  unsigned long duringRun = 0;
  RunOptions options;
  options.signalAfter = "VESKAR.CTL";
  options.whenSeen = [&] { duringRun = RenameAsWindowsProgram(area.path(), moved); };
  const RunResult run = veskar.Run({HostPath(area.path())}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(duringRun, 32u);  // ERROR_SHARING_VIOLATION
  // The same rename works once the run has ended, which shows that the refusal came from the run's
  // hold and not from the path or its rights.
  EXPECT_EQ(RenameAsWindowsProgram(area.path(), moved), 0u);
  // Moved back, so that the fixture's path names a directory again when the area is taken down.
  ASSERT_EQ(std::rename(moved.c_str(), area.path().c_str()), 0);
}

// A description file past 4 GiB (sparse): the text lands at its end, at the full 64-bit offset,
// and nothing before it is touched. A build with 32-bit offsets cannot even open it.
class LargeDescription : public ::testing::Test {
 protected:
  // Cut to 32 bits this size would read as 5, and the last five bytes start at exactly 2^32, which
  // would become offset 0. A lost upper half would therefore hit the first bytes, which the tests
  // read back.
  static constexpr std::uint64_t kSize = (std::uint64_t{1} << 32) + 5;
  // A quarter of a second is a whole number of 100-nanosecond steps, the unit of Windows file
  // times, so the tests can compare it without rounding.
  const HostTime kTime{kDesc1999, 250000000};

  void SetUp() override {
    desc = area / "FILE_ID.DIZ";
    const int fd = open(desc.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Four bytes at the start, a hole made by extending the file, and five bytes at the end. The
    // hole takes no disk blocks where sparse files are supported.
    const bool made = pwrite(fd, "HEAD", 4, 0) == 4 &&
                      ftruncate(fd, static_cast<off_t>(kSize)) == 0 &&
                      pwrite(fd, "TAIL!", 5, static_cast<off_t>(kSize - 5)) == 5;
    // Kept before close, which may change errno, so the skip message names the real cause.
    const int saved = errno;
    close(fd);
    // A file system without room or support for such a file skips the test instead of failing it;
    // a skip in SetUp keeps the test body from running.
    if (!made) GTEST_SKIP() << "no 4 GiB sparse file here: " << std::strerror(saved);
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
    // A failed read returns -1 and leaves no tail, and a failed read of the head gives "?". Either
    // way the text cannot equal the expected one, so the test fails at its comparison.
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return (headRead ? std::string(head, 4) : std::string("?")) + "|" + bytes;
  }

  struct stat Status() const {
    // Zeroed first, so a failed stat gives a size of 0, which no test here expects.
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
  // "Added 990815\r\n" is 6 + 6 + 2 = 14 bytes.
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), kSize + 14);
  EXPECT_EQ(Tail(kSize - 5), "HEAD|TAIL!Added 990815\r\n");
  EXPECT_EQ(ModifiedOf(desc), kTime);
  // st_blocks counts units of 512 bytes. Copying the file or filling its hole would take about 4
  // GiB, while the appended file must stay below 1 MiB.
  EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, std::uint64_t{1} << 20)
      << "the file was filled in, not appended to";
}

TEST_F(LargeDescription, FileSizeLimitCutsItBackToTheExactSize) {
  if (kWindowsProgram) GTEST_SKIP() << "POSIX file-size limits (wine does not ignore SIGXFSZ)";
  // 200 bytes are below the 255-byte cap, so the whole text is tried and goes 100 bytes past the
  // limit set below.
  veskar.SetTemplate(std::string(200, 't'));
  RunOptions options;
  options.beforeExec = [] {
    // The text can be stored in part, up to 100 bytes, before writing fails. The size check
    // afterwards therefore shows that those bytes were cut off again, and not merely that nothing
    // was written.
    const struct rlimit l { kSize + 100, kSize + 100 };
    setrlimit(RLIMIT_FSIZE, &l);
  };
  const RunResult run = veskar.Run({area.path()}, options);
  // Passing the limit raises SIGXFSZ, which by default ends the process. The run must outlive it
  // to cut the file back and report error 101.
  EXPECT_EQ(run.killedBy, 0);
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_EQ(run.out, "Runtime error 101 at 0002:0040.\r\n");
  EXPECT_EQ(static_cast<std::uint64_t>(Status().st_size), kSize);
  EXPECT_EQ(Tail(kSize - 5), "HEAD|TAIL!");
  EXPECT_EQ(ModifiedOf(desc), kTime);
}

// The template is looked for beside the program file, whatever the program is called, and
// through a link to the program, beside the file the link leads to.
class ProgramName : public ::testing::TestWithParam<std::string> {};

TEST_P(ProgramName, TemplateFoundBesideTheProgram) {
  Installation veskar(GetParam());
  veskar.SetTemplate("&D");
  TempDir area;
  MakeArea(area.path(), {{"FILE_ID.DIZ", kDesc1999, ""}});

  EXPECT_EQ(veskar.Run({HostPath(area.path())}).exitCode, 0);
  std::string appended = "990815";
  if (!kWindowsProgram) {  // a POSIX link to the program
    // No template lies beside the link, so the run can succeed only by looking beside the file
    // that the link leads to.
    TempDir linkDir;
    ASSERT_EQ(symlink(veskar.program().c_str(), (linkDir / "linked").c_str()), 0);
    EXPECT_EQ(RunProgram({linkDir / "linked", area.path()}).exitCode, 0);
    // The first run put the time back, so the second one adds the same date again.
    appended += "990815";
  }
  EXPECT_EQ(ReadFile(area / "FILE_ID.DIZ"), appended);

  // With the template gone, the report must name the directory the program was looking in, which
  // is checked here for every program name.
  unlink(veskar.TemplatePath().c_str());
  const RunResult missing = veskar.Run({HostPath(area.path())});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, CannotFindReport(veskar.ProgramDir()));
}

INSTANTIATE_TEST_SUITE_P(Names, ProgramName,
                         ::testing::Values("v", "veskar", "VESKAR.EXE",
                                           "a-much-longer-program-name", "name with blanks"),
                         [](const auto& info) {
                           std::string n;
                           // Test names may not hold dots, hyphens or blanks, so "VESKAR.EXE"
                           // becomes "VESKAR_EXE". The results must stay distinct, as they do for
                           // these five names. The cast is needed because isalnum is undefined for
                           // negative values.
                           for (char c : info.param)
                             n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

}  // namespace
}  // namespace veskar::test
