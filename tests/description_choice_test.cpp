// Which of several names of the description a survey chooses, whatever order the directory
// lists them in: the one no uploader's file can displace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/scripted_host.h"
#include "survey/survey.h"

namespace veskar::test {
namespace {

using test::PrintTo;

struct Candidate {
  std::string name;
  bool viaLink;
  bool ownerTrusted;
};

struct ChoiceCase {
  const char* name;
  std::vector<Candidate> candidates;  // in directory order
  std::string chosen;
  std::string chosenListedBackwards;  // with the directory listing them the other way round
};

// The name the tally chooses of `candidates` visited in this order, each on a day and with an
// identity of its own, all of which must come from the entry chosen.
std::string Chosen(const std::vector<Candidate>& candidates) {
  ScriptedHost host;
  SurveyTally tally(host);
  std::uint64_t n = 0;
  const auto dayOf = [](std::uint64_t n) { return Utc(2000, 1, static_cast<int>(n)); };
  for (const Candidate& c : candidates) {
    ++n;
    tally.Visit(
        FoundFile{c.name, dayOf(n), FileIdentity{1, 0, n}, c.viaLink, c.ownerTrusted, nullptr});
  }
  const SurveyResult r = tally.Survey("");
  const auto it = std::find_if(candidates.begin(), candidates.end(),
                               [&](const Candidate& c) { return c.name == r.description.name; });
  const auto index = static_cast<std::uint64_t>(it - candidates.begin()) + 1;
  EXPECT_EQ(r.description.identity, (FileIdentity{1, 0, index}));
  EXPECT_EQ(r.descTime, dayOf(index));
  EXPECT_EQ(r.descDate, "10001" + std::string(index < 10 ? "0" : "") + std::to_string(index));
  return r.description.name;
}

class DescriptionChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DescriptionChoice, NoUploadersFileDisplacesTheOneToChoose) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(Chosen(c.candidates), c.chosen);
  EXPECT_EQ(Chosen({c.candidates.rbegin(), c.candidates.rend()}), c.chosenListedBackwards);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DescriptionChoice,
    ::testing::Values(
        ChoiceCase{
            "OneNameInAnyCase", {{"file_id.diz", false, false}}, "file_id.diz", "file_id.diz"},
        ChoiceCase{"OneLinkAlone", {{"FILE_ID.DIZ", true, true}}, "FILE_ID.DIZ", "FILE_ID.DIZ"},
        ChoiceCase{"ExactNameBeforeAVariant",
                   {{"FiLE_Id.DIZ", false, true}, {"FILE_ID.DIZ", false, true}},
                   "FILE_ID.DIZ",
                   "FILE_ID.DIZ"},
        ChoiceCase{"ExactNameOfAStrangerBeforeATrustedVariant",
                   {{"file_id.diz", false, true}, {"FILE_ID.DIZ", false, false}},
                   "FILE_ID.DIZ",
                   "FILE_ID.DIZ"},
        ChoiceCase{"RegularVariantBeforeTheExactNameAsALink",
                   {{"FILE_ID.DIZ", true, true}, {"file_id.diz", false, false}},
                   "file_id.diz",
                   "file_id.diz"},
        ChoiceCase{"TrustedVariantBeforeAStrangersOne",
                   {{"FiLE_Id.DIZ", false, false}, {"file_id.diz", false, true}},
                   "file_id.diz",
                   "file_id.diz"},
        ChoiceCase{"StrangersVariantBeforeALinkOfOurs",
                   {{"file_id.diz", true, true}, {"File_Id.Diz", false, false}},
                   "File_Id.Diz",
                   "File_Id.Diz"},
        ChoiceCase{"OfEqualVariantsTheFirstInOrder",
                   {{"file_id.diz", false, false}, {"File_Id.Diz", false, false}},
                   "file_id.diz",
                   "File_Id.Diz"},
        ChoiceCase{"OfEqualLinksTheFirstInOrder",
                   {{"file_id.diz", true, true}, {"File_Id.Diz", true, true}},
                   "file_id.diz",
                   "File_Id.Diz"},
        ChoiceCase{"ExactNameAmongLinks",
                   {{"file_id.diz", true, true}, {"FILE_ID.DIZ", true, false}},
                   "FILE_ID.DIZ",
                   "FILE_ID.DIZ"},
        ChoiceCase{"AllRulesAtOnce",
                   {{"FILE_ID.DIZ", true, true},
                    {"file_id.diz", false, false},
                    {"File_Id.Diz", false, true},
                    {"FILE_ID.diz", false, true}},
                   "File_Id.Diz",
                   "FILE_ID.diz"}),
    test::CaseName());

// Only the names of the description keep a handle; every file is counted whichever is chosen.
TEST(DescriptionChoice, OnlyItsNamesKeepAHandleAndEveryFileCounts) {
  ScriptedHost host;
  SurveyTally tally(host);
  EXPECT_TRUE(tally.KeepsHandle("FILE_ID.DIZ"));
  EXPECT_TRUE(tally.KeepsHandle("fIlE_iD.dIz"));
  EXPECT_FALSE(tally.KeepsHandle("FILE_ID.DIZ.BAK"));
  EXPECT_FALSE(tally.KeepsHandle("A.NFO"));
  EXPECT_FALSE(tally.KeepsHandle("FILE_ID.DI"));
  tally.Visit(FoundFile{"file_id.diz", {}, {1, 0, 1}, false, false, nullptr});
  tally.Visit(FoundFile{"FILE_ID.DIZ", {}, {1, 0, 2}, false, true, nullptr});
  tally.Visit(FoundFile{"X.ZIP", {}, {1, 0, 3}, false, false, nullptr});
  EXPECT_EQ(tally.Survey("").fileCount, 3);
}

// The handle of the chosen name goes to the append, and no other: the others are closed.
TEST(DescriptionChoice, TheChosenNamesHandleIsKept) {
  static int closed = 0;
  const auto handle = [](EntryHandle::Native n) {
    return std::make_shared<const EntryHandle>(n, [](EntryHandle::Native) { ++closed; });
  };
  SurveyResult chosen;
  {
    ScriptedHost host;
    SurveyTally tally(host);
    tally.Visit(FoundFile{"file_id.diz", {}, {1, 0, 1}, false, true, handle(1)});
    tally.Visit(FoundFile{"FILE_ID.DIZ", {}, {1, 0, 2}, false, true, handle(2)});
    tally.Visit(FoundFile{"File_Id.Diz", {}, {1, 0, 3}, false, true, handle(3)});
    chosen = tally.Survey("");
  }
  EXPECT_EQ(closed, 2) << "the handles of the names not chosen are closed";
  ASSERT_NE(chosen.description.handle, nullptr);
  EXPECT_EQ(chosen.description.handle->native(), 2);
  chosen = SurveyResult{};
  EXPECT_EQ(closed, 3);
}

// Through a real listing: every entry of the name keeps a handle while it is listed, the chosen
// one's goes to the open, and the append writes through it to the file the listing dated.
TEST(DescriptionChoice, TheAppendOpensTheChosenEntryThroughItsHandle) {
  ScriptedHost host;
  host.files["/a/FILE_ID.DIZ"].bytes = "exact";
  host.files["/a/file_id.diz"].bytes = "variant";
  host.files["/a/X.ZIP"];
  auto dir = host.OpenDirectory("/a/");
  ASSERT_TRUE(dir.ok());
  const Result<SurveyResult> survey = RunSurvey(host, **dir, "");
  ASSERT_TRUE(survey.ok());
  EXPECT_EQ(host.liveHandles, 1);
  EXPECT_EQ(survey->description.name, "FILE_ID.DIZ");
  auto file = (*dir)->OpenDescription(survey->description, DescriptionAccess::kRead);
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(host.files["/a/FILE_ID.DIZ"].openedThroughHandle);
  EXPECT_FALSE(host.files["/a/file_id.diz"].openedThroughHandle);
}

}  // namespace
}  // namespace veskar::test
