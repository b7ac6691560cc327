// Areas left out of a collection run: the patterns of --exclude and --exclude-from, and whether a
// directory below the top matches one of them. Pure: no file is read here.
//
// A pattern without '/' (a trailing '/' does not count: only directories are matched) matches a
// directory's name at any depth: "incoming" leaves out every directory named incoming. A pattern
// with '/' matches the end of the directory's path below the top, whole names at a time:
// "games/old" leaves out /srv/files/games/old and /srv/files/pc/games/old. A leading '/' anchors
// it at the top: "/games/old" leaves out /srv/files/games/old only. Runs of '/' count as one.
//
// In a name, as the shell has them: '*' matches any run of characters, '?' one character, and
// "[...]" one character of a set: members, ranges such as "a-z", the classes "[:alpha:]",
// "[:digit:]" and the rest of the C locale's twelve, negated by a leading '!' or '^'; ']' right
// after the '[' (or its '!') and '-' first or last are members. A '[' without its ']' in the
// same name is a plain '['. None of them matches '/', so "games/*" leaves out the directories in
// games but not games itself; "**" is the same as '*'. A character is a UTF-8 sequence, or one
// byte where the bytes are not UTF-8; ranges compare code points.
//
// POSIX: letters compare exactly, as the file system's names do, and a backslash makes the
// character after it plain ("\*" matches a '*', "\\" a backslash); a backslash last in a pattern
// is a plain backslash. Windows: '\' separates names as '/' does, in patterns and paths alike,
// so there is no escape (a name cannot hold '*' or '?', and "[[]" matches a '['), and the letters
// A to Z match a to z, as the file system's names do; other letters compare exactly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// How a host's names are matched: on POSIX both false, on Windows both true.
struct ExclusionRules {
  bool ignoreCase = false;          // A to Z match a to z
  bool backslashSeparates = false;  // '\' separates names, as '/' does; no escape
};

enum class PatternFault {
  kNone,
  kEmpty,  // nothing but '/' (or nothing at all): it would name no directory
};

class Exclusions {
 public:
  explicit Exclusions(ExclusionRules rules = {});

  // Adds one pattern, as given to --exclude or on a line of an --exclude-from file. A faulty
  // pattern is not added.
  PatternFault Add(std::string_view pattern);

  bool empty() const { return patterns_.empty(); }

  // Whether the directory at `path` is left out. `path` is below the top (the top itself is never
  // left out): its names from the top down, joined by '/' (on Windows '\' too), such as
  // "games/arcade". Empty names, as from a leading or doubled '/', are skipped.
  bool Excludes(std::string_view path) const;

 private:
  // One character's test in a name: a character, any character, a set, or a run ('*').
  struct SetItem {
    char32_t low = 0, high = 0;  // a range; a single member is low == high
    int characterClass = 0;      // or, when not 0, one of the classes
  };
  struct Token {
    enum class Kind { kCharacter, kAny, kSet, kRun } kind = Kind::kCharacter;
    char32_t character = 0;
    bool negated = false;
    std::vector<SetItem> set;
  };
  using Name = std::vector<Token>;
  struct Pattern {
    bool anchored = false;  // matches the whole path, not only its end
    std::vector<Name> names;
  };

  bool MatchesName(const Name& name, std::string_view text) const;
  bool InSet(const Token& set, char32_t c) const;

  ExclusionRules rules_;
  std::vector<Pattern> patterns_;
};

// A line of an --exclude-from file that holds a pattern, and its number (the first line is 1).
struct PatternLine {
  std::size_t number = 0;
  std::string_view text;
  bool operator==(const PatternLine&) const = default;
};

// The patterns of an --exclude-from file's whole text, one a line, as rsync reads them: CR, LF
// or CR LF ends a line (so a file saved on either host reads the same) and is the only thing
// taken off; blanks before or after a pattern are part of it, as a directory's name may begin or
// end with one. A line that is empty or holds only blanks and tabs is passed over, and so is a
// line whose first character is '#' (a comment; a pattern that begins with '#' is written
// "[#]..."). A UTF-8 byte-order mark at the start of the text, as some Windows editors write
// one, is not part of the first line. The lines point into `text`.
std::vector<PatternLine> PatternLines(std::string_view text);

}  // namespace veskar
