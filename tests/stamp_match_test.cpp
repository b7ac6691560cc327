// The text a template could have made, found at a description's end: plain bytes as they are,
// each code any text it can expand to, a text cut at 255 bytes, and nothing else.
#include "update/stamp_match.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "survey/date_text.h"
#include "update/template_expander.h"

namespace veskar {
namespace {

constexpr FileStamp Day(int year, int month, int day) {
  return static_cast<FileStamp>(((year - 1980) << 9) | (month << 5) | day) << 16;
}

const std::string kBefore = "UTILPAK 2.1 - file tools\r\nfor DOS\r\n";

// Matched through the template as read and through the compact form a run keeps of it.
std::size_t Match(const std::string& tmpl, const std::string& tail) {
  CompactTemplate compact;
  compact.Feed(tmpl);
  const std::size_t fromRead = StampMatcher(tmpl).SuffixLength(tail);
  EXPECT_EQ(StampMatcher(compact.Bytes()).SuffixLength(tail), fromRead) << tmpl << " | " << tail;
  return fromRead;
}

struct MatchCase {
  std::string tmpl;
  std::string stamp;   // at the end of the description, after kBefore
  std::size_t length;  // of the end that matches: the stamp's, or less, or 0
};

TEST(StampMatcher, FindsTheTextsATemplateCouldHaveMade) {
  const std::string dated = "Added &D, &F files\r\n";
  const std::string range = "&F files from &O to &W\r\n";
  const MatchCase cases[] = {
      // This run's own text, and what runs with other separators, dates and counts made.
      {dated, "Added 99-08-15, 12 files\r\n", 26},
      {dated, "Added 990815, 12 files\r\n", 24},
      {dated, "Added 99/08/15, 12 files\r\n", 26},
      {dated,
       "Added 125\xe2\x80\x93"
       "08\xe2\x80\x93"
       "15, 12 files\r\n",
       31},
      {dated, "Added 80-00-00, 0 files\r\n", 25},
      {dated, "Added 207-15-31, 4711 files\r\n", 29},
      {dated, "Added 99-08-15, -3 files\r\n", 26},
      // The dates of one text share their run's separator.
      {range, "12 files from 98-01-03 to 125-08-15\r\n", 37},
      {range, "12 files from 980103 to 1250815\r\n", 33},
      {range, "12 files from 98-01-03 to 125/08/15\r\n", 0},
      {range, "2 files from MISSING to 99-01-01\r\n", 0},  // only &N can be MISSING
      {"Info &N, newest &W\r\n", "Info MISSING, newest 99.01.01\r\n", 31},
      {"Info &N, newest &W\r\n", "Info 99-01-01, newest 99.01.01\r\n", 0},
      // Not a date, not a count: wrong field values, two separators, a leading zero.
      {dated, "Added 79-08-15, 12 files\r\n", 0},
      {dated, "Added 208-01-01, 12 files\r\n", 0},
      {dated, "Added 99-16-15, 12 files\r\n", 0},
      {dated, "Added 99-08-32, 12 files\r\n", 0},
      {dated, "Added 99-08/15, 12 files\r\n", 0},
      {dated, "Added 99--08--15, 12 files\r\n", 0},
      {dated, "Added 99-08-15, 012 files\r\n", 0},
      {dated, "Added 99-08-15, -0 files\r\n", 0},
      // The longest end that is one: a code first takes what it can of the bytes before.
      {"&F files\r\n", "Total 12 files\r\n", 10},
      {"&F files\r\n", "Total 007 files\r\n", 9},
      {"&F", "12345", 5},
      {"&D", "9999-08-15", 8},
      // The text not at the very end, or changed, or only its end: no match.
      {dated, "Added 99-08-15, 12 files\r\nmore\r\n", 0},
      {dated, "Added 99-08-15, 12 files", 0},
      {dated, "added 99-08-15, 12 files\r\n", 0},
      {dated, "99-08-15, 12 files\r\n", 0},
      // Dropped codes are nothing; a template of no text matches nothing.
      {"&x&&Added &q&D\r\n", "Added 99-08-15\r\n", 16},
      {"&x&&&q", "", 0},
      {"&x&&&q&", "Added\r\n", 0},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(Match(c.tmpl, kBefore + c.stamp), c.length) << c.tmpl << " | " << c.stamp;
  }
  EXPECT_EQ(Match(dated, ""), 0u);
  EXPECT_EQ(Match("\r\n", "\r\n"), 2u);  // the whole description: the caller's to judge
}

// A text the run cut at 255 bytes is 255 bytes that begin a text of the template; fewer such
// bytes, or 255 that do not begin one, are none.
TEST(StampMatcher, FindsATextCutAt255Bytes) {
  const std::string lead(250, 'a');
  const std::string tmpl = lead + "&D&W\r\n";
  const struct {
    std::string stamp;
    std::size_t length;
  } cases[] = {
      {lead + "99-08", 255},           // cut inside the first date
      {lead + "99080", 255},           // another separator
      {lead + "125\xe2\x80", 255},     // inside a separator of three bytes
      {lead + "99-0", 0},              // 254 bytes: not what a cut leaves
      {lead.substr(1) + "99-08-", 0},  // 255 bytes not from the template's start
      {lead + "99-18", 0},             // month 18 is no month
      {lead + "99-08-15990815", 0},    // longer than 255: the run never wrote it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Match(tmpl, kBefore + c.stamp), c.length) << c.stamp;
  }
  // The second date of a cut text has the first one's separator.
  const std::string twoDates = std::string(240, 'b') + "&D&W&O";
  EXPECT_EQ(Match(twoDates, std::string(240, 'b') + "99-08-15" + "99-08-1"), 255u);
  EXPECT_EQ(Match(twoDates, std::string(240, 'b') + "99-08-15" + "99/08/1"), 0u);

  // A template of 300 plain bytes gave its first 255; the last 255 of all 300 it never gave.
  std::string plain(300, ' ');
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>('a' + i % 26);
  EXPECT_EQ(Match(plain, kBefore + plain.substr(0, 255)), 255u);
  EXPECT_EQ(Match(plain, kBefore + plain), 0u);
}

// Whatever the facts and separator, a template's own text at a description's end is found,
// all of it (the test the fuzzer makes, on a fixed random sequence).
TEST(StampMatcher, FindsEveryTextItsTemplateMakes) {
  std::mt19937 random(21);
  const std::string separators[] = {
      "", "-", "/", ".", " ", "1", "\xe2\x80\x93", "\xf0\x9f\x93\x85", "\xff"};
  const std::string alphabet = "&&&DdNnFfOoWwx\r\n a-0";
  for (int round = 0; round < 2000; ++round) {
    const std::string& separator = separators[random() % std::size(separators)];
    const auto stamp = [&] { return static_cast<FileStamp>(random()); };
    SurveyResult facts;
    facts.descDate = FormatDateText(stamp(), separator);
    facts.infoDate =
        random() % 3 == 0 ? std::string(kMissingInfo) : FormatDateText(stamp(), separator);
    facts.oldestDate = FormatDateText(stamp(), separator);
    facts.newestDate = FormatDateText(stamp(), separator);
    facts.fileCount = random() % 4 == 0 ? -static_cast<std::int64_t>(random()) : random() % 100000;
    std::string tmpl(random() % (round % 10 == 0 ? 400 : 40), ' ');
    for (char& c : tmpl) c = alphabet[random() % alphabet.size()];
    const std::string text = ExpandTemplateText(tmpl, facts);
    if (text.empty()) continue;
    std::string before(random() % 300, ' ');
    for (char& c : before) c = alphabet[random() % alphabet.size()];
    EXPECT_GE(Match(tmpl, before + text), text.size()) << tmpl << " | " << text;
  }
}

}  // namespace
}  // namespace veskar
