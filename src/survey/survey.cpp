#include "survey/survey.h"

#include "survey/name_pattern.h"

namespace veskar {

namespace {

// Asked of every file in the area.
const NamePattern kDescription{kDescriptionName};
const NamePattern kInfo{kInfoPattern};
const NamePattern kEveryFile{kEveryFilePattern};

// How far a name of the description is from the one to choose: 0 is best. A link only where no
// regular file has the name, then the exact spelling, then a trusted owner.
int DescriptionRank(const FoundFile& file) {
  return (file.viaLink ? 4 : 0) + (file.name == kDescriptionName ? 0 : 2) +
         (file.ownerTrusted ? 0 : 1);
}

}  // namespace

bool SurveyTally::HoldsEntry(std::string_view name) const {
  return kDescription.Matches(name);
}

void SurveyTally::Visit(const FoundFile& file) {
  if (kDescription.Matches(file.name)) {
    const int rank = DescriptionRank(file);
    if (!hasDesc_ || rank < descRank_) {
      hasDesc_ = true;
      descRank_ = rank;
      descStamp_ = file.stamp;
      descName_ = file.name;
      descIdentity_ = file.identity;
      descHeld_ = file.held;
      descTime_ = file.modified;
    }
  }
  if (!hasInfo_ && kInfo.Matches(file.name)) {
    hasInfo_ = true;
    infoStamp_ = file.stamp;
  }
  if (!kEveryFile.Matches(file.name)) return;

  const DateKey key = ComputeDateKey(UnpackStamp(file.stamp));
  if (key > newestKey_) {
    newestKey_ = key;
    newestStamp_ = file.stamp;
  }
  if (count_ == 0 || key < oldestKey_) {
    oldestKey_ = key;
    oldestStamp_ = file.stamp;
  }
  ++count_;
}

SurveyResult SurveyTally::Result(std::string_view separator) const {
  SurveyResult result;
  result.descStamp = descStamp_;
  result.descName = descName_;
  result.descIdentity = descIdentity_;
  result.descHeld = descHeld_;
  result.descTime = descTime_;
  result.descDate = FormatDateText(descStamp_, separator);
  result.infoDate = hasInfo_ ? FormatDateText(infoStamp_, separator) : std::string(kMissingInfo);
  result.oldestDate = FormatDateText(oldestStamp_, separator);
  result.newestDate = FormatDateText(newestStamp_, separator);
  result.fileCount = count_;
  return result;
}

std::optional<SurveyResult> RunSurvey(Directory& targetDir, std::string_view separator) {
  SurveyTally tally;
  // A search that stops early keeps what it saw, as a search that fails part-way does.
  targetDir.ForEachOrdinaryFile(tally);
  if (!tally.HasDescription()) return std::nullopt;
  return tally.Result(separator);
}

}  // namespace veskar
