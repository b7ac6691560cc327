/*
 * Runs a table of pattern and name pairs through MatchesPattern and compares each answer with the
 * expected one, printing the pair on a mismatch and going on to the next row.
 */
#include "survey/name_pattern.h"

#include <gtest/gtest.h>

namespace veskar {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

// A final ".*" may stand for nothing, so "README.*" takes "readme" but not "readmex", and "*.*"
// takes "README" and even the empty name. "*.NFO" still needs its dot: "nfo" does not match.
TEST(MatchesPattern, DosWildcardsOverTheWholeLongName) {
  const MatchCase cases[] = {
      {"FILE_ID.DIZ", "FILE_ID.DIZ", true},
      {"FILE_ID.DIZ", "file_id.diz", true},
      {"FILE_ID.DIZ", "File_Id.Diz", true},
      {"FILE_ID.DIZ", "FILE_ID.DIZ.bak", false},
      {"FILE_ID.DIZ", "XFILE_ID.DIZ", false},
      {"FILE_ID.DIZ", "FILE_ID.DIY", false},
      {"FILE_ID.DIZ", "", false},
      {"", "", true},
      {"*.NFO", "readme.nfo", true},
      {"*.NFO", "README.NFO", true},
      {"*.NFO", ".nfo", true},
      {"*.NFO", "readme.nfox", false},
      {"*.NFO", "readme.nf", false},
      {"*.NFO", "a.b.nfo", true},
      {"*.NFO", "nfo", false},
      {"*.NFO", "", false},
      {"*.\xc9", "a.\xe9", false},
      {"README.*", "readme", true},
      {"README.*", "readme.txt", true},
      {"README.*", "readmex", false},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*.*", "", true},
      {"?.ZIP", "a.zip", true},
      {"?.ZIP", "ab.zip", false},
      {"A*B*C", "AxxBxxC", true},
      {"A*B*C", "AxxCxxB", false},
      {"**", "anything", true},
      {"\xe9*", "\xe9t\xe9", true},
      {"\xc9*", "\xe9t\xe9", false},  // only ASCII folds
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

}  // namespace
}  // namespace veskar
