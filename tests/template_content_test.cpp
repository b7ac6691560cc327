// Templates of every byte, of every byte after the code character, ending oddly, crossing the
// 64 KiB read blocks or 64 MiB long: each run ends as it must, in bounded time, and appends the
// whole expansion or nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/area.h"
#include "support/area_fixture.h"
#include "support/case_name.h"
#include "support/program.h"
#include "update/template_codes.h"

namespace veskar::test {
namespace {

using test::PrintTo;

// Every byte value, in order, as a template: all are copied but the code "&'" (0x26 0x27).
TEST_F(InputFault, EveryByteValueIsCopiedButTheCode) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  veskar.SetTemplate(all);
  std::string expected = all;
  expected.erase(0x26, 2);

  const RunResult run = veskar.Run({area.path()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(StateOf(Desc()), Appended(expected));
}

// Every byte value after "&": the code letters of the table, in either case, give their facts,
// every other byte nothing.
TEST_F(InputFault, EveryByteValueAfterTheCodeCharacter) {
  SurveyResult facts;  // the area's: its description file alone, no info file
  facts.descDate = facts.oldestDate = facts.newestDate = "99-08-15";
  facts.infoDate = "MISSING";
  facts.fileCount = 1;
  std::string appended;
  for (int first = 0; first < 256; first += 16) {
    std::string tmpl, expected;
    for (int b = first; b < first + 16; ++b) {
      tmpl += '&';
      tmpl += static_cast<char>(b);
      tmpl += '|';
      for (const TemplateCode& code : kTemplateCodes) {
        if (b != code.letter && b != code.letter - 'A' + 'a') continue;
        expected += code.text ? facts.*code.text : std::to_string(facts.*code.number);
      }
      expected += '|';
    }
    veskar.SetTemplate(tmpl);
    const RunResult run = veskar.Run({area.path(), "-"});
    ASSERT_EQ(run.exitCode, 0) << "codes from " << first;
    appended += expected;
    ASSERT_EQ(StateOf(Desc()), Appended(appended)) << "codes from " << first;
  }
}

// Templates that end oddly, cross the 64 KiB read blocks, or are 64 MiB long.
struct TemplateCase {
  const char* name;
  std::function<std::string()> bytes;
  int exitCode;
  std::string out;
  std::string appended;
};

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

const std::string kPastEndOnCode = "Runtime error 100 at 0001:0020.\r\n";
constexpr std::size_t k64KiB = 64 * 1024;
constexpr std::size_t k64MiB = 64 * 1024 * 1024;

std::vector<TemplateCase> TemplateCases() {
  return {
      {"PairOfCodeCharacters", [] { return std::string("a&&"); }, 0, "", "a"},
      {"ThreeCodeCharacters", [] { return std::string("a&&&"); }, 100, kPastEndOnCode, ""},
      {"LoneCodeCharacter", [] { return std::string("&"); }, 100, kPastEndOnCode, ""},
      {"CodeAcrossTwoReadBlocks",  // "&" is the last byte of the first 64 KiB, "D" the next
       [] { return Repeat("&x", k64KiB / 2 - 1) + "a&D"; }, 0, "", "a990815"},
      {"CodeCharacterEndsAFullBlock", [] { return Repeat("&x", k64KiB / 2 - 1) + "a&"; }, 100,
       kPastEndOnCode, ""},
      {"CodeAfter64MiB", [] { return Repeat("&x", k64MiB / 2 - 1) + "&D"; }, 0, "", "990815"},
      {"Plain64MiBCutAt255", [] { return std::string(k64MiB, 'p'); }, 0, "", std::string(255, 'p')},
      {"CodeCharacterEnds64MiB", [] { return std::string(k64MiB - 1, 'p') + "&"; }, 100,
       kPastEndOnCode, ""},
  };
}

class TemplateShape : public InputFault, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(TemplateShape, EndsAsItMustAndAppendsAllOrNothing) {
  veskar.SetTemplate(GetParam().bytes());
  const RunResult run = veskar.Run({area.path()});
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  EXPECT_EQ(run.out, GetParam().out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(StateOf(Desc()), Appended(GetParam().appended));
}

INSTANTIATE_TEST_SUITE_P(Templates, TemplateShape, ::testing::ValuesIn(TemplateCases()),
                         CaseName());

}  // namespace
}  // namespace veskar::test
