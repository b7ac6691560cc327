// The check of a template: each fault where it stands, the lines it prints, its exit code, the
// sample area, and the shipped templates passing.
#include "update/template_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "update/template_expander.h"

namespace veskar {
namespace {

// Line and column count from 1, and a column is a character, not a byte: after the two bytes of
// one accented letter the next character stands at column 2. `error` marks a fault that stops the
// run; the others are warnings.
struct Expected {
  std::size_t line, column;
  bool error;
  std::string words;  // a part of the message
};

// `findings` is the whole list in the order CheckTemplate returns it; an empty one means that the
// template must pass.
struct CheckCase {
  std::string tmpl;
  std::vector<Expected> findings;
};

// The ASSERT on the count guards the indexing below. It returns from this helper alone, so the
// caller's loop still goes on to its next case.
void ExpectFindings(const CheckCase& c) {
  const std::vector<TemplateFinding> found = CheckTemplate(c.tmpl);
  ASSERT_EQ(found.size(), c.findings.size()) << c.tmpl << "\n" << FindingLines("T", found, "\n");
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Expected& e = c.findings[i];
    EXPECT_EQ(found[i].line, e.line) << c.tmpl << ": " << found[i].message;
    EXPECT_EQ(found[i].column, e.column) << c.tmpl << ": " << found[i].message;
    EXPECT_EQ(found[i].error, e.error) << c.tmpl << ": " << found[i].message;
    EXPECT_NE(found[i].message.find(e.words), std::string::npos)
        << c.tmpl << ": " << found[i].message << " lacks " << e.words;
  }
}

// Lines of 40 dots and CR LF: 42 bytes each, not wider than a description line.
std::string Lines(int count) {
  std::string lines;
  // Six lines make 252 bytes and five make 210, so the cases on the cut at 255 bytes need just a
  // few more characters to reach it.
  for (int i = 0; i < count; ++i) lines += std::string(40, '.') + "\r\n";
  return lines;
}

TEST(CheckTemplate, FindsWhatTheRunStopsOnOrDropsOrCopiesUnasked) {
  // The & takes the byte after it, whatever that is, so the last two of "Added &Q, &  &&" give one
  // finding, at column 14. Two findings can share a place: "&x" is no code, and without it no text
  // is left. In "4&f" the digit makes a word as a letter does.
  const CheckCase cases[] = {
      {"", {{1, 1, true, "the template is empty: the run stops with error 100"}}},
      {"&", {{1, 1, true, "a final & with nothing after it: the run stops with error 100"}}},
      {"Added &D\r\n&", {{2, 1, true, "a final &"}}},
      {"Added &Q, &  &&\r\n",
       {{1, 7, false, "&Q is no code: the run drops both bytes (the codes are &D &N &O &W &F)"},
        {1, 11, false, "& followed by a space is no code"},
        {1, 14, false, "&& is no code"}}},
      {"&x", {{1, 1, false, "&x is no code"}, {1, 1, false, "the template gives no text"}}},
      {"files &\xc3\xa9\r\n", {{1, 7, false, "& followed by \xc3\xa9 is no code"}}},
      {"\xc3\xa9&\x1a\r\n", {{1, 2, false, "the byte 0x1A"}}},
      // A code letter inside a word: meant as text, taken as a code.
      {"R&D: &D\r\n", {{1, 2, false, "&D inside the word R&D is the code for the description"}}},
      {"AT&W, 4&f\r\n",
       {{1, 3, false, "&W inside the word AT&W is the code for the newest file date"},
        {1, 8, false, "&f inside the word 4&f is the code for the number of files"}}},
      {"\xef\xbb\xbf"
       "Added &D\r\n",
       {{1, 1, false, "a byte-order mark: the run copies its three bytes into every description"}}},
      {"x\x1ay\r\n", {{1, 2, false, "an end-of-file mark (^Z)"}}},
  };
  for (const CheckCase& c : cases) ExpectFindings(c);
}

TEST(CheckTemplate, FindsLineEndsOtherThanCrLf) {
  // Line ends that are all LF give one finding at the first, with their number; an LF among CR LF
  // is reported where it stands. They are judged with the codes taken out: in the last case the &
  // at column 5 takes the CR at 6 and leaves the LF at 7 alone. A missing last line end is put one
  // column past the text, so "Added &D", 8 characters long, gives 9.
  const CheckCase cases[] = {
      {"Added &D\r\n", {}},
      {"a\nb\n",
       {{1, 2, false, "the lines end in LF alone (2): a description's lines end in CR LF"}}},
      {"a\r\nb\nc\r\n", {{2, 2, false, "this line ends in LF alone, the others in CR LF"}}},
      {"a\rb\r\n", {{1, 2, false, "a CR without an LF"}}},
      {"a\r&D\r\n", {{1, 2, false, "a CR without an LF"}}},
      {"a\r&x\n", {{1, 3, false, "&x is no code"}}},  // the dropped code leaves CR LF
      {"Added &D", {{1, 9, false, "no line end at the end"}}},
      {"Added &D\r\n\xc3\xa9", {{2, 2, false, "no line end at the end"}}},
      {"foo &\r\n",
       {{1, 5, false, "& followed by a CR is no code"},
        {1, 7, false, "the lines end in LF alone (1)"}}},
  };
  for (const CheckCase& c : cases) ExpectFindings(c);
}

// Each code at its widest: a date 9 columns, a count 5; characters, not bytes; tabs to 8.
TEST(CheckTemplate, FindsLinesWiderThanADescriptionsOnceExpanded) {
  // The finding points at the character or code that passes column 45. In the second case
  // 1+9+1+1+5+8+9+3 = 37 columns stand before &W, so its date ends at 46, and the finding is at
  // its & in column 21 of the template. A byte-order mark and dropped codes take no width.
  const CheckCase cases[] = {
      {"[&D] &F files, &O..&W\r\n", {}},  // 45 at its widest
      {"[&D] &F files, &O...&W\r\n",
       {{1, 21, false, "this line can be 46 columns wide once expanded, more than the 45"}}},
      {"Files: &F, described &D, newest &W.\r\n\r\nInfo &N\r\n",
       {{1, 33, false, "this line can be 52 columns wide"}}},
      {std::string(40, '.') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9&D\r\n",
       {{1, 46, false, "55 columns"}}},
      {"\t\t\t\t\t&D\r\n", {{1, 6, false, "49 columns"}}},
      {"\xef\xbb\xbf" + std::string(45, '.') + "\r\n", {{1, 1, false, "byte-order mark"}}},
      {"&x" + std::string(45, '.') + "&x\r\n", {{1, 1, false, "&x"}, {1, 48, false, "&x"}}},
      {std::string(44, '.') + "&\n" + "..\r\n",  // the dropped code joins two lines
       {{1, 45, false, "& followed by an LF"}, {2, 2, false, "46 columns"}}},
  };
  for (const CheckCase& c : cases) ExpectFindings(c);
}

// Where the run cuts a text of more than 255 bytes, and whether inside a character.
TEST(CheckTemplate, FindsWhereTheCutAt255BytesFalls) {
  // A date takes 6 bytes (six digits, no separator) to 15 (seven digits, two separators of four
  // bytes), so the second case gives 252+6+2 = 260 to 252+15+2 = 269. In the last case three dates
  // at their widest end at 210+45 = 255, which puts the cut at 6:7; at their narrowest the line
  // ends at 236 and three more dates at 254, which puts it at 7:7.
  const CheckCase cases[] = {
      {Lines(6) + ".\r\n", {}},  // 255 bytes: whole
      {Lines(6) + "&D\r\n",
       {{7, 1, false,
         "the text is longer than 255 bytes once expanded (260 to 269): the run cuts it here; "
         "the cut can fall inside the date at 7:1, in its separator when that is a character of "
         "more than one byte"}}},
      {Lines(6) + "..\xc3\xa9\r\n",
       {{7, 3, false,
         "the text is longer than 255 bytes once expanded (258): the run cuts it here; the cut "
         "can fall inside the UTF-8 character at 7:3, leaving invalid UTF-8"}}},
      {Lines(6) + ".\xc3\xa9\r\n", {{7, 3, false, "(257): the run cuts it here"}}},  // it fits
      {Lines(5) + "&D &W &O\r\n",
       {{6, 7, false,
         "the text can be longer than 255 bytes once expanded (232 to 259): the run cuts it here "
         "at its widest; at its narrowest it is whole"}}},
      {Lines(5) + "&D&W&O&N\r\n",
       {{6, 7, false,
         "the text can be longer than 255 bytes once expanded (236 to 272): the run cuts it here "
         "at its widest; at its narrowest it is whole; the cut can fall inside the date at 6:7"}}},
      {Lines(5) + "&D&W&O&N\r\n&D&W&O&N\r\n",
       {{6, 7, false,
         "the text is longer than 255 bytes once expanded (262 to 334): the run cuts it here at "
         "its widest, at 7:7 at its narrowest; the cut can fall inside the date at 6:7"}}},
  };
  for (const CheckCase& c : cases) ExpectFindings(c);
}

// The path is printed as given and the caller's line end follows each finding, the last included;
// no findings give an empty string.
TEST(CheckTemplate, PrintsOneLineAFindingAsCompilersDo) {
  EXPECT_EQ(FindingLines("/etc/veskar/VESKAR.CTL", CheckTemplate("R&D\n"), "\r\n"),
            "/etc/veskar/VESKAR.CTL:1:2: warning: &D inside the word R&D is the code for the "
            "description file date: the run writes that there\r\n"
            "/etc/veskar/VESKAR.CTL:1:4: warning: the lines end in LF alone (1): a description's "
            "lines end in CR LF\r\n");
  EXPECT_EQ(FindingLines("T.CTL", CheckTemplate(""), "\n"),
            "T.CTL:1:1: error: the template is empty: the run stops with error 100 (a read past "
            "the end)\n");
  EXPECT_EQ(FindingLines("T.CTL", {}, "\n"), "");
}

// A warning alone, as for the LF in the second case, gives the same exit code as an error.
TEST(CheckTemplate, ExitsWith1OnAnyFinding) {
  EXPECT_EQ(CheckExitCode(CheckTemplate("Added &D\r\n")), 0);
  EXPECT_EQ(CheckExitCode(CheckTemplate("Added &D\n")), 1);
  EXPECT_EQ(CheckExitCode(CheckTemplate("Added &D\r\n&")), 1);
}

// Years count from 1900, so 2025 is written 125 and its date fills the 9 columns that the width
// check reckons with. The separator is already inside the dates of SampleFacts, and the expansion
// copies them as they are.
TEST(CheckTemplate, TheSampleArea) {
  const SurveyResult dashed = SampleFacts("-");
  EXPECT_EQ(dashed.descDate, "125-08-15");
  EXPECT_EQ(dashed.infoDate, "125-08-14");
  EXPECT_EQ(dashed.oldestDate, "98-01-03");
  EXPECT_EQ(dashed.newestDate, "125-08-15");
  EXPECT_EQ(dashed.fileCount, 12);
  EXPECT_EQ(ExpandTemplateText("&D, &N: &F files, &O to &W", SampleFacts("")),
            "1250815, 1250814: 12 files, 980103 to 1250815");
}

// Binary mode keeps CR LF as stored, where a text read on Windows would turn it into LF and so
// cause findings. A file that cannot be opened fails the test but still returns an empty string,
// which the caller has to look for.
std::string SourceFile(const std::string& path) {
  std::ifstream file(std::string(VESKAR_SOURCE_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(file.is_open()) << path;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(CheckTemplate, TheShippedTemplatesPass) {
  for (const char* name : {"examples/VESKAR.CTL", "examples/added-on.ctl", "examples/diz-line.ctl",
                           "examples/info-date.ctl"}) {
    const std::string tmpl = SourceFile(name);
    ASSERT_FALSE(tmpl.empty()) << name;
    const std::vector<TemplateFinding> findings = CheckTemplate(tmpl);
    EXPECT_TRUE(findings.empty()) << FindingLines(name, findings, "\n");
  }
  EXPECT_EQ(ExpandTemplateText(SourceFile("examples/VESKAR.CTL"), SampleFacts("-")),
            "Added 125-08-15, info file 125-08-14\r\n12 files from 98-01-03 to 125-08-15\r\n");
}

}  // namespace
}  // namespace veskar
