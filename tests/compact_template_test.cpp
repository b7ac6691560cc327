/*
 * Checks that CompactTemplate, fed a template in pieces, keeps bytes that expand to the same text
 * as the whole template, and that what it keeps stays bounded. ExpectSameText does the comparison
 * for fixed and random templates, using the facts from Surveys; the last test looks at the kept
 * bytes directly.
 */
#include <gtest/gtest.h>

#include <random>

#include "support/seed.h"
#include "update/template_expander.h"

namespace veskar {
namespace {

// Facts as a survey makes them, of every length a text of them can have.
std::vector<SurveyResult> Surveys() {
  // Six-character dates and a one-digit count make short expansions; the other survey has dates of
  // up to 13 bytes and a five-digit count, so the same template reaches the length limit at
  // different places.
  SurveyResult short6;
  short6.descDate = short6.infoDate = short6.oldestDate = short6.newestDate = "990815";
  short6.fileCount = 0;
  SurveyResult wide;
  // The literal is split because a hex escape takes in every hex digit after it: "\x93" directly
  // followed by "12" would be read as one escape.
  wide.descDate =
      "207\xe2\x80\x93"
      "12\xe2\x80\x93"
      "31";  // an en dash between the fields
  wide.infoDate = "MISSING";
  wide.oldestDate =
      "80\xe2\x80\x93"
      "01\xe2\x80\x93"
      "01";
  wide.newestDate =
      "125\xe2\x80\x93"
      "06\xe2\x80\x93"
      "01";
  wide.fileCount = 32767;
  return {short6, wide};
}

// The compact form expands to the text of the whole template, fed in pieces of any size.
void ExpectSameText(const std::string& tmpl, std::size_t piece) {
  // The piece size must be above zero, or the loop would never advance; substr shortens the last
  // piece to what is left.
  CompactTemplate compact;
  for (std::size_t i = 0; i < tmpl.size(); i += piece) {
    compact.Feed(std::string_view(tmpl).substr(i, piece));
  }
  const std::vector<SurveyResult> surveys = Surveys();
  for (const SurveyResult& facts : surveys) {
    EXPECT_EQ(ExpandTemplateText(compact.Bytes(), facts), ExpandTemplateText(tmpl, facts))
        << "piece " << piece << " of " << tmpl.substr(0, 40);
  }
  TemplateExpander expander(surveys[0]);
  expander.Feed(tmpl);
  EXPECT_EQ(compact.AwaitingCode(), expander.AwaitingCode()) << tmpl.substr(0, 40);
}

TEST(CompactTemplate, ExpandsAsTheWholeTemplateDoes) {
  // The runs of 254, 255 and 300 letters put a code just before, at and past the limit of 255
  // characters. The last entry gives its length because it starts with a null byte, which would
  // otherwise end it at once.
  const std::string templates[] = {
      "Added &D, info file &N\r\n&F files from &O to &W\r\n",
      "&&N&x\n&z&",
      std::string(300, 'a'),
      std::string(254, 'a') + "&N&D",
      std::string(255, 'a') + "&N",
      std::string(10000, '&') + "&D tail",  // dropped codes keep nothing
      std::string("&x", 2) + std::string(100000, 'b'),
      std::string("\0&\0&d\x1a\xff", 7),
  };
  for (const std::string& tmpl : templates) {
    // Pieces of one byte part each '&' from the letter after it, so a code must survive the gap
    // between two Feed calls.
    for (std::size_t piece : {1u, 2u, 3u, 64u, 65536u}) ExpectSameText(tmpl, piece);
  }
  std::mt19937 random(test::TestSeed());
  const std::string alphabet = "&&&&DdNnFfOoWwx\r\n a";
  for (int round = 0; round < 300; ++round) {
    std::string tmpl(random() % 700, ' ');
    for (char& c : tmpl) c = alphabet[random() % alphabet.size()];
    ExpectSameText(tmpl, 1 + random() % 9);
  }
}

TEST(CompactTemplate, KeepsNoMoreThanATextCanReachHoweverLongTheTemplate) {
  CompactTemplate codes;
  // Every &x is dropped, and 255 codes stay, 510 bytes, as many as could matter if each gave a
  // single character.
  for (int i = 0; i < 100000; ++i) codes.Feed("&D&x");
  EXPECT_EQ(codes.Bytes(), [] {
    std::string kept;
    for (int i = 0; i < 255; ++i) kept += "&D";
    return kept;
  }());
  CompactTemplate plain;
  for (int i = 0; i < 1000; ++i) plain.Feed(std::string(1000, 'p'));
  EXPECT_EQ(plain.Bytes(), std::string(255, 'p'));
}

}  // namespace
}  // namespace veskar
