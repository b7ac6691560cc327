#include "run/info_options.h"

#include <gtest/gtest.h>

#include "run/version.h"

namespace veskar {
namespace {

const std::vector<std::string_view> kPosixHelp{"--help", "-h"};
const std::vector<std::string_view> kWindowsHelp{"--help", "-h", "/?"};

struct RequestCase {
  std::vector<std::string> args;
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
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(InfoRequestFrom(c.args, c.helpOptions), c.expected)
        << shown << " of " << c.args.size() << " argument(s)";
  }
}

TEST(InfoOptions, VersionIsTheProgramNameAndTheProjectVersion) {
  EXPECT_EQ(VersionText(), "veskar " + std::string(kVersion) + "\n");
  ASSERT_FALSE(kVersion.empty());
  EXPECT_NE(kVersion.find('.'), std::string_view::npos);
}

TEST(InfoOptions, UsageNamesTheSynopsisTheHostsSpellingsAndTheTemplate) {
  const std::string usage = UsageText(kWindowsHelp, "C:\\UTIL\\", "C:\\UTIL\\VESKAR.CTL");
  EXPECT_EQ(usage.rfind("Usage: veskar DIRECTORY [SEPARATOR]\n", 0), 0u) << usage;
  EXPECT_NE(usage.find("veskar --help | -h | /? | --version\n"), std::string::npos) << usage;
  EXPECT_NE(usage.find("\nTemplate: C:\\UTIL\\VESKAR.CTL\n"), std::string::npos) << usage;
  for (const char* code : {"&D", "&N", "&O", "&W", "&F", "MISSING"}) {
    EXPECT_NE(usage.find(code), std::string::npos) << code;
  }

  const std::string posix = UsageText(kPosixHelp, "", std::nullopt);
  EXPECT_NE(posix.find("veskar --help | -h | --version\n"), std::string::npos) << posix;
  EXPECT_EQ(posix.find("/?"), std::string::npos) << posix;
}

// The template line names the file a run reads, which a link may lead elsewhere, or says that
// there is none and what a run looks for.
TEST(InfoOptions, UsageNamesTheTemplateFileOrSaysThereIsNone) {
  struct Case {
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
  };
  for (const Case& c : cases) {
    const std::string usage = UsageText(kPosixHelp, c.programDir, c.templateFile);
    EXPECT_NE(usage.find("\n" + c.line + "\n"), std::string::npos) << usage;
    EXPECT_EQ(usage.find("Template:"), usage.rfind("Template:")) << "one template line";
  }
}

TEST(InfoOptions, WriteErrorNamesTheError) {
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

TEST(InfoOptions, UsageFitsAnEightyColumnTerminal) {
  const std::string usage = UsageText(kWindowsHelp, "", std::nullopt);
  std::size_t start = 0;
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the usage ends in a line end";
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace veskar
