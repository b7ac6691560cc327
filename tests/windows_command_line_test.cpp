/*
 * Checks how a command line is put right when a quoted directory ends in a backslash. Windows
 * reads that backslash and the closing quote as a literal quote, so the directory swallows what
 * follows it. Each row hands SplitQuotedDirectory the arguments as already parsed and compares the
 * whole list it returns, so order and count matter too.
 */
#include "platform/windows/windows_command_line.h"

#include <gtest/gtest.h>

namespace veskar {
namespace {

using Args = std::vector<std::string>;

struct SplitCase {
  // Never parsed here, so a wrong `parsed` beside it would go unnoticed.
  const char* typed;  // the command line after the program name, for the failure message
  Args parsed;        // as CommandLineToArgvW gives it
  Args meant;
};

// The first quote in the directory becomes the lost backslash, and the text after it is cut at
// runs of blanks and tabs: `C:\My Files" -` gives `C:\My Files\` and `-`. A later quote stays, as
// in `D:\B"`, and arguments already apart follow unchanged.
TEST(WindowsCommandLine, AQuotedDirectoryEndingInABackslashKeepsWhatFollows) {
  const SplitCase cases[] = {
      {R"("C:\My Files\" -)", {R"(C:\My Files" -)"}, {R"(C:\My Files\)", "-"}},
      {R"("C:\My Files\")", {R"(C:\My Files")"}, {R"(C:\My Files\)"}},
      {R"("C:\My Files\"-)", {R"(C:\My Files"-)"}, {R"(C:\My Files\)", "-"}},
      {R"("C:\My Files\"  /  more	and more)",
       {"C:\\My Files\"  /  more\tand more"},
       {R"(C:\My Files\)", "/", "more", "and", "more"}},
      {R"("C:\My Files\" - "x")", {R"(C:\My Files" - x)"}, {R"(C:\My Files\)", "-", "x"}},
      {R"("C:\My Files\" - x)", {R"(C:\My Files" - x)"}, {R"(C:\My Files\)", "-", "x"}},
      {R"("C:\A\" "D:\B\" -)", {R"(C:\A" D:\B")", "-"}, {R"(C:\A\)", R"(D:\B")", "-"}},
      {R"("C:\" -)", {R"(C:" -)"}, {R"(C:\)", "-"}},
      {R"("\\server\share\new files\" .)",
       {R"(\\server\share\new files" .)"},
       {R"(\\server\share\new files\)", "."}},
      {R"("C:\My Files\"    )", {R"(C:\My Files"    )"}, {R"(C:\My Files\)"}},
      {R"("D:\é\" –)", {"D:\\\xc3\xa9\" \xe2\x80\x93"}, {"D:\\\xc3\xa9\\", "\xe2\x80\x93"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitQuotedDirectory(c.parsed), c.meant) << c.typed;
  }
}

// Doubled backslashes before the closing quote already parse to one backslash and a real end.
TEST(WindowsCommandLine, ArgumentsWithoutAQuoteInTheDirectoryStayAsTheyAre) {
  const SplitCase cases[] = {
      {"", {}, {}},
      {R"("C:\My Files" -)", {R"(C:\My Files)", "-"}, {R"(C:\My Files)", "-"}},
      {R"("C:\My Files\\" -)", {R"(C:\My Files\)", "-"}, {R"(C:\My Files\)", "-"}},
      {R"(C:\FILES\ - x y)", {R"(C:\FILES\)", "-", "x", "y"}, {R"(C:\FILES\)", "-", "x", "y"}},
      // A quote is a fine separator: only the directory can hold no quote.
      {R"(C:\FILES \")", {R"(C:\FILES)", "\""}, {R"(C:\FILES)", "\""}},
      {R"("" -)", {"", "-"}, {"", "-"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitQuotedDirectory(c.parsed), c.meant) << c.typed;
  }
}

}  // namespace
}  // namespace veskar
