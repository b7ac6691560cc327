/*
 * Checks how a request for help or for the version is recognised, and the exact texts that answer
 * it or report a failed write. The functions under test take plain values: the help spellings, the
 * line end, the program directory, the template file and the reference are arguments, so one build
 * covers the POSIX and the Windows form. The usage tests search the text for fragments, many with
 * a line end on both sides so that only a whole line matches. The last test splits the text into
 * lines to check their ends and widths.
 */
#include "run/info_options.h"

#include <gtest/gtest.h>

#include "run/version.h"
#include "update/template_codes.h"

namespace veskar {
namespace {

const std::vector<std::string_view> kPosixHelp{"--help", "-h"};
const std::vector<std::string_view> kWindowsHelp{"--help", "-h", "/?"};

struct RequestCase {
  std::vector<std::string> args;
  // Holds help spellings alone: "--version" is in neither list, yet is expected to be recognised
  // with both.
  std::vector<std::string_view> helpOptions;
  InfoRequest expected;
};

TEST(InfoOptions, AskedOnlyAsTheFirstAndOnlyArgument) {
  const RequestCase cases[] = {
      {{"--help"}, kPosixHelp, InfoRequest::kHelp},
      {{"-h"}, kPosixHelp, InfoRequest::kHelp},
      {{"--version"}, kPosixHelp, InfoRequest::kVersion},
      {{"/?"}, kWindowsHelp, InfoRequest::kHelp},
      {{"--version"}, kWindowsHelp, InfoRequest::kVersion},
      // A spelling the host does not list is a directory name.
      {{"/?"}, kPosixHelp, InfoRequest::kNone},
      {{}, kPosixHelp, InfoRequest::kNone},
      {{""}, kPosixHelp, InfoRequest::kNone},
      {{"--help", "-"}, kPosixHelp, InfoRequest::kNone},
      {{"--version", "-"}, kPosixHelp, InfoRequest::kNone},
      {{"/srv/files", "--help"}, kPosixHelp, InfoRequest::kNone},
      {{"/srv/files", "--version"}, kPosixHelp, InfoRequest::kNone},
      // Exact spellings only: no abbreviations, no other case, no "=value".
      {{"--HELP"}, kPosixHelp, InfoRequest::kNone},
      {{"-H"}, kPosixHelp, InfoRequest::kNone},
      {{"--vers"}, kPosixHelp, InfoRequest::kNone},
      {{"-v"}, kPosixHelp, InfoRequest::kNone},
      {{"--help="}, kPosixHelp, InfoRequest::kNone},
      {{"--version "}, kPosixHelp, InfoRequest::kNone},
  };
  for (const RequestCase& c : cases) {
    // An empty argument list has no element 0 to show. With more than one argument the count tells
    // the rows apart: {"--help", "-"} is shown as "--help of 2 argument(s)".
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(InfoRequestFrom(c.args, c.helpOptions), c.expected)
        << shown << " of " << c.args.size() << " argument(s)";
  }
}

TEST(InfoOptions, VersionIsTheProgramNameAndTheProjectVersion) {
  EXPECT_EQ(VersionText("\n"), "veskar " + std::string(kVersion) + "\n");
  EXPECT_EQ(VersionText("\r\n"), "veskar " + std::string(kVersion) + "\r\n");
  // The comparisons above would hold for an empty version too, as both sides would then read
  // "veskar " and the line end.
  ASSERT_FALSE(kVersion.empty());
  EXPECT_NE(kVersion.find('.'), std::string_view::npos);
}

constexpr std::string_view kReadme = "README.txt beside veskar.exe";

TEST(InfoOptions, UsageNamesTheSynopsisTheHostsSpellingsTheTemplateAndTheReference) {
  const std::string usage =
      UsageText(kWindowsHelp, "C:\\UTIL\\", "C:\\UTIL\\VESKAR.CTL", "\n", kReadme);
  // Searching backwards from position 0 can match only at position 0, so this asks whether the
  // text starts with the synopsis.
  EXPECT_EQ(usage.rfind("Usage: veskar [OPTION]... DIRECTORY [SEPARATOR]\n", 0), 0u) << usage;
  // The line end and indent tie each option to the start of a line, and the spaces after it keep
  // "--" from matching "--once".
  for (const char* option :
       {"\n  -r, --recursive  ", "\n  --once  ", "\n  --dry-run  ", "\n  --  "}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_NE(usage.find("veskar --help | -h | /? | --version\n"), std::string::npos) << usage;
  EXPECT_NE(usage.find("\nTemplate: C:\\UTIL\\VESKAR.CTL\n"), std::string::npos) << usage;
  for (const TemplateCode& code : kTemplateCodes) {
    // The braces build a string of three characters. Letter D with the subject "description file
    // date" is sought as "&D description file date", which a line break inside the subject would
    // hide.
    const std::string named = std::string{'&', code.letter, ' '} + std::string(code.subject);
    EXPECT_NE(usage.find(named), std::string::npos) << named;
  }
  // Pins the wrapping as well as the words, so a change to either has to be made here too.
  EXPECT_NE(usage.find("\nTemplate codes: &D description file date, &N info file (*.NFO) date or\n"
                       "MISSING, &O oldest and &W newest file date, &F number of files; & and any\n"
                       "other byte are dropped.\n"),
            std::string::npos)
      << usage;

  EXPECT_NE(usage.find("\nSee README.txt beside veskar.exe.\n"), std::string::npos) << usage;
  // The reference passed in replaces the manual page rather than joining it.
  EXPECT_EQ(usage.find("veskar(1)"), std::string::npos) << usage;

  const std::string posix = UsageText(kPosixHelp, "", std::nullopt, "\n", "veskar(1)");
  EXPECT_NE(posix.find("veskar --help | -h | --version\n"), std::string::npos) << posix;
  EXPECT_EQ(posix.find("/?"), std::string::npos) << posix;
  EXPECT_NE(posix.find("\nSee veskar(1).\n"), std::string::npos) << posix;
}

// The template line names the file a run reads, which a link may lead elsewhere, or says that
// there is none and what a run looks for.
TEST(InfoOptions, UsageNamesTheTemplateFileOrSaysThereIsNone) {
  struct Case {
    // Ends in its separator, since the file name is put straight after it; empty stands for the
    // current directory. It shows in the expected line only where there is no template file.
    std::string programDir;
    std::optional<std::string> templateFile;
    std::string line;
  };
  const Case cases[] = {
      {"/usr/lib/veskar/", "/etc/veskar/VESKAR.CTL", "Template: /etc/veskar/VESKAR.CTL"},
      {"/opt/v/", "/opt/v/veskar.ctl", "Template: /opt/v/veskar.ctl"},
      {"/usr/lib/veskar/", std::nullopt,
       "Template: none; a run looks for /usr/lib/veskar/VESKAR.CTL"},
      {"", std::nullopt, "Template: none; a run looks for VESKAR.CTL in the current directory"},
      // A path is shown escaped, so no name adds a line.
      {"/opt/v/", "/opt/a\nTemplate: b\x1b[8m/VESKAR.CTL",
       "Template: /opt/a\\nTemplate: b\\e[8m/VESKAR.CTL"},
      {"/opt/\xc2\x9b/", std::nullopt,
       "Template: none; a run looks for /opt/\\xc2\\x9b/VESKAR.CTL"},
  };
  for (const Case& c : cases) {
    const std::string usage =
        UsageText(kPosixHelp, c.programDir, c.templateFile, "\n", "veskar(1)");
    EXPECT_NE(usage.find("\n" + c.line + "\n"), std::string::npos) << usage;
    // First and last match coincide when there is exactly one, but also when there is none, which
    // the check above rules out. An unescaped line end in "/opt/a\nTemplate: b" would make a
    // second one.
    EXPECT_EQ(usage.find("\nTemplate:"), usage.rfind("\nTemplate:")) << "one template line";
  }
}

TEST(InfoOptions, WriteErrorNamesTheError) {
  // 162 and 99 share the same words, so the number in brackets is what tells them apart.
  const std::pair<DosError, std::string> cases[] = {
      {kDiskFull, "veskar: write error: disk full (101)\n"},
      {6, "veskar: write error: invalid handle (6)\n"},
      {160, "veskar: write error: write fault (160)\n"},
      {kAccessDenied, "veskar: write error: access denied (5)\n"},
      {162, "veskar: write error: general failure (162)\n"},
      {99, "veskar: write error: general failure (99)\n"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(InfoWriteErrorText(error), text);
}

// The lines of a text that ends each in `lineEnd`; empty when some line ends otherwise.
std::vector<std::string> LinesEndingIn(const std::string& text, const std::string& lineEnd) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(lineEnd, start);
    // Also reached when the last line has no line end at all.
    if (end == std::string::npos) return {};
    lines.push_back(text.substr(start, end - start));
    // Steps over the whole line end, two bytes for "\r\n". For "a\nb\n" the start goes 0, 2, 4 and
    // the loop stops at the size, so the final line end adds no empty line.
    start = end + lineEnd.size();
  }
  return lines;
}

TEST(InfoOptions, EveryUsageLineEndsInTheHostsLineEndAndFitsEightyColumns) {
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    // With no directory and no template file, no path of arbitrary length enters the width check.
    const std::string usage = UsageText(kWindowsHelp, "", std::nullopt, lineEnd, kReadme);
    const std::vector<std::string> lines = LinesEndingIn(usage, lineEnd);
    // Stops here on the empty result of a wrong line end, which the loop below would pass without
    // checking anything.
    ASSERT_GE(lines.size(), 10u) << usage;
    for (const std::string& line : lines) {
      // No other line end inside a line: a bare LF or CR would break the host's form.
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
      // Counts bytes, which equal columns only for plain ASCII text.
      EXPECT_LE(line.size(), 79u) << line;
    }
  }
}

}  // namespace
}  // namespace veskar
