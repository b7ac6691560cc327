// Which of several names of the description a survey chooses, whatever order the directory
// lists them in: the one no uploader's file can displace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "survey/survey.h"

namespace veskar {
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

// The name the tally chooses of `candidates` visited in this order, each with its own stamp,
// time and identity, all of which must come from the entry chosen.
std::string Chosen(const std::vector<Candidate>& candidates) {
  SurveyTally tally;
  std::uint64_t n = 0;
  for (const Candidate& c : candidates) {
    ++n;
    tally.Visit(FoundFile{c.name, static_cast<FileStamp>(n),
                          HostTime{static_cast<std::int64_t>(n), 0}, FileIdentity{1, 0, n},
                          c.viaLink, c.ownerTrusted});
  }
  const SurveyResult r = tally.Result("");
  const auto it = std::find_if(candidates.begin(), candidates.end(),
                               [&](const Candidate& c) { return c.name == r.descName; });
  const auto index = static_cast<std::uint64_t>(it - candidates.begin()) + 1;
  EXPECT_EQ(r.descIdentity, (FileIdentity{1, 0, index}));
  EXPECT_EQ(r.descTime, (HostTime{static_cast<std::int64_t>(index), 0}));
  EXPECT_EQ(r.descStamp, static_cast<FileStamp>(index));
  return r.descName;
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

// Only the names of the description are held; every file is counted whichever is chosen.
TEST(DescriptionChoice, OnlyItsNamesAreHeldAndEveryFileCounts) {
  SurveyTally tally;
  EXPECT_TRUE(tally.HoldsEntry("FILE_ID.DIZ"));
  EXPECT_TRUE(tally.HoldsEntry("fIlE_iD.dIz"));
  EXPECT_FALSE(tally.HoldsEntry("FILE_ID.DIZ.BAK"));
  EXPECT_FALSE(tally.HoldsEntry("A.NFO"));
  EXPECT_FALSE(tally.HoldsEntry("FILE_ID.DI"));
  tally.Visit(FoundFile{"file_id.diz", 0, {}, {1, 0, 1}, false, false});
  tally.Visit(FoundFile{"FILE_ID.DIZ", 0, {}, {1, 0, 2}, false, true});
  tally.Visit(FoundFile{"X.ZIP", 0, {}, {1, 0, 3}});
  EXPECT_EQ(tally.Result("").fileCount, 3);
}

// The hold of the chosen name goes to the append, and no other.
TEST(DescriptionChoice, TheChosenNamesHoldIsKept) {
  struct Marked final : HeldEntry {};
  const auto early = std::make_shared<Marked>();
  const auto exact = std::make_shared<Marked>();
  SurveyTally tally;
  tally.Visit(FoundFile{"file_id.diz", 0, {}, {1, 0, 1}, false, true, early});
  tally.Visit(FoundFile{"FILE_ID.DIZ", 0, {}, {1, 0, 2}, false, true, exact});
  EXPECT_EQ(tally.Result("").descHeld, exact);
  EXPECT_EQ(early.use_count(), 1) << "the hold of a name not chosen is let go";
}

}  // namespace
}  // namespace veskar
