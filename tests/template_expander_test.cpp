/*
 * Checks how template text becomes a description: & and a letter of the table give a fact of the
 * survey, while & and another byte vanish. ExpandTemplateText takes the text whole;
 * TemplateExpander takes it in pieces through Feed and carries a lone & over to the next piece,
 * which AwaitingCode reports. Both must give the same text, cut at 255 bytes.
 */
#include "update/template_expander.h"

#include <gtest/gtest.h>

#include "update/template_codes.h"

namespace veskar {
namespace {

// The five values all differ, so a code that gives the wrong fact shows.
SurveyResult Facts() {
  SurveyResult facts;
  facts.descDate = "970602";
  facts.infoDate = "970501";
  facts.oldestDate = "960101";
  facts.newestDate = "990815";
  facts.fileCount = 12;
  return facts;
}

struct ExpandCase {
  std::string tmpl;
  std::string text;
};

TEST(ExpandTemplateText, ReplacesCodesAndCopiesEverythingElse) {
  // In "&&N" the pair is dropped, so the N is plain text. The lengths 6 and 4 are needed because a
  // zero byte would otherwise end the string.
  const ExpandCase cases[] = {
      {"&N&d", "970501970602"},
      {"&n|&D|&f|&O|&w", "970501|970602|12|960101|990815"},
      {"&&N", "N"},
      {"&x\n", "\n"},
      {"&&&&", ""},
      {"a&", "a"},  // a lone final code character adds nothing
      {"", ""},
      {std::string("\x1a\r\n\xff\0z", 6), std::string("\x1a\r\n\xff\0z", 6)},
      {std::string("&\0&N", 4), "970501"},
  };
  for (const ExpandCase& c : cases)
    EXPECT_EQ(ExpandTemplateText(c.tmpl, Facts()), c.text) << c.tmpl;
}

// Every byte after "&": a letter of the table in either case gives its code's fact, any other
// byte nothing.
TEST(ExpandTemplateText, EveryByteAfterTheCodeCharacter) {
  const SurveyResult facts = Facts();
  for (int b = 0; b < 256; ++b) {
    std::string expected = "|";
    for (const TemplateCode& code : kTemplateCodes) {
      if (b != code.letter && b != code.letter - 'A' + 'a') continue;
      expected = (code.text ? facts.*code.text : std::to_string(facts.*code.number)) + "|";
    }
    EXPECT_EQ(ExpandTemplateText(std::string{'&', static_cast<char>(b), '|'}, facts), expected)
        << "byte " << b;
  }
}

TEST(ExpandTemplateText, MissingInfoAndNegativeCount) {
  SurveyResult facts = Facts();
  facts.infoDate = "MISSING";
  facts.fileCount = -3;
  EXPECT_EQ(ExpandTemplateText("&N &F", facts), "MISSING -3");
}

// The cut counts expanded bytes and can split a fact: 252 letters leave room for 3 of the 6 digits
// of &N.
TEST(ExpandTemplateText, CutsAt255Bytes) {
  EXPECT_EQ(ExpandTemplateText(std::string(300, 'a'), Facts()), std::string(255, 'a'));
  EXPECT_EQ(ExpandTemplateText(std::string(252, 'a') + "&N&D", Facts()),
            std::string(252, 'a') + "970");
  EXPECT_EQ(ExpandTemplateText(std::string(255, 'a') + "&N", Facts()), std::string(255, 'a'));
}

TEST(TemplateExpander, PiecesOfAnySizeGiveTheSameText) {
  const std::string tmpl =
      "Added &D: &F files &&, &O to &W &x info &N\r\n" + std::string(250, '.') + "&W";
  const std::string whole = ExpandTemplateText(tmpl, Facts());
  for (std::size_t piece = 1; piece <= 7; ++piece) {
    const SurveyResult facts = Facts();
    TemplateExpander expander(facts);
    for (std::size_t i = 0; i < tmpl.size(); i += piece)
      expander.Feed(std::string_view(tmpl).substr(i, piece));
    // The text before the last &W is already 306 bytes long, so that code adds nothing, yet its W
    // must still be taken or this would be true.
    EXPECT_FALSE(expander.AwaitingCode());
    EXPECT_EQ(expander.Text(), whole) << "piece " << piece;
  }
}

TEST(TemplateExpander, TellsWhenTheLastByteWasALoneCodeCharacter) {
  const SurveyResult facts = Facts();
  TemplateExpander expander(facts);
  expander.Feed("x&");
  EXPECT_TRUE(expander.AwaitingCode());
  // The D completes the code begun in the piece before, and the new & opens another.
  expander.Feed("D&");
  EXPECT_TRUE(expander.AwaitingCode());
  expander.Feed("&");
  EXPECT_FALSE(expander.AwaitingCode());
  EXPECT_EQ(expander.Text(), "x970602");
}

}  // namespace
}  // namespace veskar
