// What a run appends: the template's expansion from the survey of the area, with the
// separator the command line gives, at the description's end, whose time is then put back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/area.h"
#include "support/area_fixture.h"
#include "support/case_name.h"
#include "support/program.h"
#include "support/skip.h"
#include "update/template_codes.h"

namespace veskar::test {
namespace {

using test::PrintTo;

// The Overview's typical run: twelve files, oldest 3 January 1998, newest 15 August 1999.
std::vector<AreaFile> TwelveFiles() {
  // The description has to come first, since the table's test takes files[0] as the file appended
  // to. Its own stamp is the newest of the twelve, which is why &W in TypicalRun gives the same
  // 99-08-15 as &D.
  std::vector<AreaFile> files{{"FILE_ID.DIZ", kDescSeconds, "UTIL\r\n"},
                              {"UTIL.ZIP", UtcSeconds(1998, 1, 3, 8, 0, 0)}};
  // Ten files dated 1 to 10 June 1998, between UTIL.ZIP and the description: they raise the count
  // from 2 to 12 and move neither end of the range.
  for (int i = 0; i < 10; ++i) {
    files.push_back({"PART" + std::to_string(i) + ".ARJ", UtcSeconds(1998, 6, 1 + i, 12, 0, 0)});
  }
  return files;
}

// One row of the table: the area to build, the template, the arguments after the area's path and
// the exact bytes the description must gain. Rows fill the fields by position, so a new field
// belongs at the end with a default, or the existing rows would bind to the wrong ones.
struct AppendCase {
  const char* name;
  std::vector<AreaFile> files;
  std::string tmpl;
  std::vector<std::string> extraArgs;
  std::string appended;
  std::string tz = "UTC0";
  // Null when the files alone make up the area. Otherwise it gets the area's path without a final
  // slash, hence the "/" before each name in the rows.
  std::function<void(const std::string& area)> prepare = nullptr;
  Hosts hosts = Hosts::kBoth;
};

std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

// Every code of the table in both cases, "|" after each pair, in an area of `files` whose facts
// with the separator "-" are `facts`.
AppendCase EveryCodeInBothCases(const std::vector<AreaFile>& files, const SurveyResult& facts) {
  AppendCase every{"EveryCodeInBothCases", files, "", {"-"}, ""};
  for (const TemplateCode& code : kTemplateCodes) {
    // A code names its fact through a member pointer: a string member when code.text is set, else
    // a number written in plain decimal, so a file count of 2 is expected as "2".
    const std::string fact = code.text ? facts.*code.text : std::to_string(facts.*code.number);
    // The lower-case letter is found by its distance from 'A', so the table's letters must be
    // capitals. D adds "&D&d|" here, and the next line adds 97-06-02 twice and then "|".
    every.tmpl += {'&', code.letter, '&', static_cast<char>(code.letter - 'A' + 'a'), '|'};
    every.appended += fact + fact + "|";
  }
  return every;
}

// Some rows rest on arithmetic. Years are written less 1900, so 2000 gives 100 and 2107 gives 207.
// In ReplacementCutAtTheCap, 250 plain bytes leave room for five of the seven in MISSING, and the
// tail after it is lost. In UnknownCodesDropBothBytes, "&&" is itself an unknown code, so the N
// behind it is a plain byte; "&x" and "&z" vanish and only N and the line feed remain.
// PlainBytesCopiedAsTheyAre states its length: 6 control and high bytes plus 14 of text make 20.
std::vector<AppendCase> AppendCases() {
  const std::vector<AreaFile> descOnly{{"FILE_ID.DIZ", kDescSeconds, "D\r\n"}};
  const std::vector<AreaFile> withInfo{{"FILE_ID.DIZ", UtcSeconds(1997, 6, 2), "D"},
                                       {"INFO.NFO", UtcSeconds(1997, 5, 1)}};
  // Written by hand from the two stamps above, so that the expectation does not depend on the
  // survey being tested. The description is also the newest file and INFO.NFO also the oldest; the
  // dates carry the "-" that EveryCodeInBothCases passes to the run.
  SurveyResult withInfoFacts;
  withInfoFacts.descDate = withInfoFacts.newestDate = "97-06-02";
  withInfoFacts.infoDate = withInfoFacts.oldestDate = "97-05-01";
  withInfoFacts.fileCount = 2;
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
       {{"FILE_ID.DIZ", kDescSeconds},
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
       {{"FILE_ID.DIZ", kDescSeconds},
        {"LAST32.ZIP", UtcSeconds(2038, 1, 19, 3, 14, 7)},
        {"FIRST64.NFO", UtcSeconds(2038, 1, 19, 3, 14, 8)},
        {"NEXT.ZIP", UtcSeconds(2038, 1, 20)}},
       "&F &N &O &W",
       {"-"},
       "4 138-01-19 99-08-15 138-01-20"},
      // 2100 is no leap year: the day after 28 February is 1 March.
      {"Year2100CountedAndDated",
       {{"FILE_ID.DIZ", kDescSeconds},
        {"FEB.NFO", UtcSeconds(2100, 2, 28, 23, 59, 58)},
        {"MAR.ZIP", UtcSeconds(2100, 3, 1)}},
       "&F &N &W",
       {"-"},
       "3 200-02-28 200-03-01"},
      // 2106-02-07 06:28:16 UTC is 2^32 seconds: where an unsigned 32-bit count wraps.
      {"PastUnsigned32BitTimeCountedAndDated",
       {{"FILE_ID.DIZ", kDescSeconds},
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
       {{"file_id.diz", kDescSeconds}, {"Readme.Nfo", UtcSeconds(1996, 3, 1)}},
       "&N",
       {"-"},
       "96-03-01"},
      {"HiddenFilesAndDirectoriesNotCounted",
       {{"FILE_ID.DIZ", kDescSeconds}, {".hidden.nfo", UtcSeconds(1990, 1, 1)}},
       "&F &O &N",
       {"-"},
       "1 99-08-15 MISSING",
       "UTC0",
       [](const std::string& area) {
         MakeDir(area + "/OLD.NFO");
         MakeArea(area + "/OLD.NFO", {{"INNER.ZIP", UtcSeconds(1985, 1, 1)}});
         // Comes last because creating INNER.ZIP gives the directory a new modification time. Were
         // the directory taken for a file, &F would give 2, &O 85-01-01, and &N a date instead of
         // MISSING.
         SetModified(area + "/OLD.NFO", HostTime{UtcSeconds(1985, 1, 1), 0});
       }},
      {"ReadOnlyFilesCounted",
       {{"FILE_ID.DIZ", kDescSeconds}, {"RO.ZIP", UtcSeconds(1995, 2, 3)}},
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
         // The target lies one level down, where it is not counted itself, so the 2 stands for the
         // description and the link. The date 91-04-05 can come only from the target: the link's
         // own stamp is the moment the test made it.
         MakeDir(area + "/elsewhere");
         MakeArea(area + "/elsewhere", {{"target", UtcSeconds(1991, 4, 5), "t"}});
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
         // A link to nothing, a link to a directory and a FIFO. The FIFO also catches a survey
         // that opens what it finds: a plain open for reading would wait for a writer that never
         // comes.
         symlink("nothing-here", (area + "/DANGLING.ZIP").c_str());
         symlink("/", (area + "/ROOT.NFO").c_str());
         mkfifo((area + "/PIPE.NFO").c_str(), 0644);
       },
       Hosts::kPosix},
      {"HiddenAndSystemAttributesLeftOut",
       {{"FILE_ID.DIZ", kDescSeconds},
        {"HIDDEN.NFO", UtcSeconds(1990, 1, 1)},
        {"SYSTEM.ZIP", UtcSeconds(1985, 1, 1)},
        {"BOTH.ZIP", UtcSeconds(1984, 1, 1)}},
       "&F &O &N",
       {"-"},
       "1 99-08-15 MISSING",
       "UTC0",
       [](const std::string& area) {
         // 0x6 is the hidden and system bits together. All three files are older than the
         // description, so one counted by mistake would show in &O as well as in &F.
         SetDosAttributes(area + "/HIDDEN.NFO", "0x2");
         SetDosAttributes(area + "/SYSTEM.ZIP", "0x4");
         SetDosAttributes(area + "/BOTH.ZIP", "0x6");
       },
       Hosts::kWindows},
      {"ReadOnlyAndArchiveAttributesCounted",
       {{"FILE_ID.DIZ", kDescSeconds},
        {"ARCHIVE.ZIP", UtcSeconds(1995, 2, 3)},
        {"RO.NFO", UtcSeconds(1996, 4, 5)}},
       "&F &O &N",
       {"-"},
       "3 95-02-03 96-04-05",
       "UTC0",
       [](const std::string& area) {
         // 0x20 is the archive bit and 0x21 adds the read-only bit. Neither leaves a file out, so
         // the count is 3 and RO.NFO supplies the date for &N.
         SetDosAttributes(area + "/ARCHIVE.ZIP", "0x20");
         SetDosAttributes(area + "/RO.NFO", "0x21");
         chmod((area + "/RO.NFO").c_str(), 0444);
       },
       Hosts::kWindows},
  };
}

class AppendTable : public ::testing::TestWithParam<AppendCase> {};

// Every row gets its own installation and area. The run must succeed in silence, even when the
// expansion is empty, and the description must end as its old bytes plus the expansion under its
// old stamp.
TEST_P(AppendTable, AppendsExpansionAndKeepsStamp) {
  const AppendCase& c = GetParam();
  // Checked before anything is built, because some rows prepare what only one kind of host has,
  // such as FIFOs or DOS attributes.
  VESKAR_SKIP_IF(ShowsAnotherHost(c.hosts));
  Installation veskar;
  veskar.SetTemplate(c.tmpl);
  TempDir area;
  MakeArea(area.path(), c.files);
  if (c.prepare) c.prepare(area.path());
  const std::string desc = area / c.files[0].name;
  // Taken after prepare and before the run, so the final comparison shows what the run did and
  // nothing else.
  const FileState before = StateOf(desc);

  // The area's path goes first and the separator, if there is one, second: no further argument
  // gives 990815, and "--" gives 99-08-15 from its first character.
  std::vector<std::string> args{HostPath(area.path())};
  args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
  RunOptions options;
  // The zone can move the date: 03:00 UTC on 15 August is 22:00 on the 14th under EST5, so that
  // row expects 99-08-14.
  options.tz = c.tz;
  const RunResult run = veskar.Run(args, options);

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(StateOf(desc), (FileState{before.bytes + c.appended, before.modified}));
}

INSTANTIATE_TEST_SUITE_P(Runs, AppendTable, ::testing::ValuesIn(AppendCases()), CaseName());

// The separator is the first whole character of its argument. A Windows program gets its
// arguments as UTF-16 (wine makes them from UTF-8 here) and writes them in UTF-8. (The dates
// are written with \u, which gives the character's UTF-8 bytes: \u00e9 is C3 A9.)
struct SeparatorCase {
  const char* name;
  // Raw bytes, which in the POSIX rows are not valid UTF-8.
  std::string argument;
  std::string appended;  // the date, the separator between its fields
  Hosts hosts = Hosts::kBoth;
};

class SeparatorTable : public ::testing::TestWithParam<SeparatorCase> {};

// The template is the code &D alone, so the appended bytes are one date with the separator in it
// twice, and a character cut short or taken too long shows at once.
TEST_P(SeparatorTable, WholeFirstCharacterGoesBetweenTheFields) {
  const SeparatorCase& c = GetParam();
  VESKAR_SKIP_IF(ShowsAnotherHost(c.hosts));
  Installation veskar;
  veskar.SetTemplate("&D");
  TempDir area;
  MakeArea(area.path(), {{"FILE_ID.DIZ", kDescSeconds, "D\r\n"}});
  const FileState before = StateOf(area / "FILE_ID.DIZ");
  RunOptions options;
  options.locale = "C.UTF-8";
  const RunResult run = veskar.Run({HostPath(area.path()), c.argument}, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(StateOf(area / "FILE_ID.DIZ"), (FileState{before.bytes + c.appended, before.modified}));
}

// EuroSignAndMore passes seven bytes, of which the first three are used. Where no whole character
// begins, one byte serves instead: FF from FF FE, and E2 from E2 80, which lacks its third byte.
// Those expected strings are joined from pieces because a \x escape takes in every hex digit after
// it, so "\xff08" would not be FF followed by "08".
INSTANTIATE_TEST_SUITE_P(
    Runs, SeparatorTable,
    ::testing::Values(
        SeparatorCase{"EAcute", "\xc3\xa9", "99\u00e908\u00e915"},
        SeparatorCase{"EnDash", "\xe2\x80\x93", "99\u201308\u201315"},
        SeparatorCase{"EuroSignAndMore", "\xe2\x82\xac\xe2\x82\xac-", "99\u20ac08\u20ac15"},
        SeparatorCase{"FourByteCharacter", "\xf0\x9d\x84\x9e", "99\U0001d11e08\U0001d11e15"},
        SeparatorCase{"AsciiBeforeAWideCharacter", "-\xc3\xa9", "99-08-15"},
        // Bytes that begin no character: only POSIX passes them on as they are.
        SeparatorCase{"InvalidLeadByte", "\xff\xfe", std::string("99\xff") + "08\xff" + "15",
                      Hosts::kPosix},
        SeparatorCase{"TruncatedSequence", "\xe2\x80", std::string("99\xe2") + "08\xe2" + "15",
                      Hosts::kPosix}),
    CaseName());

// The second run reads the stamp that the first one put back. Had the first left the time of its
// own write, the second line would carry the day of the test instead of 99-08-15.
TEST_F(EndToEnd, RunningTwiceAppendsTwiceWithTheFirstStamp) {
  const FileState before = StateOf(Desc());
  ASSERT_EQ(veskar.Run({HostPath(area.path()), "-"}).exitCode, 0);
  ASSERT_EQ(veskar.Run({HostPath(area.path()), "-"}).exitCode, 0);
  // The count is 1 in both lines, so the first run must not leave another counted file in the
  // area.
  const std::string line = "Added 99-08-15, 1 files\r\n";
  EXPECT_EQ(StateOf(Desc()), (FileState{before.bytes + line + line, before.modified}));
}

}  // namespace
}  // namespace veskar::test
