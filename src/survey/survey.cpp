#include "survey/survey.h"

#include "survey/name_pattern.h"

namespace veskar {

void SurveyTally::Visit(const FoundFile& file) {
  if (!hasDesc_ && MatchesPattern(kDescriptionName, file.name)) {
    hasDesc_ = true;
    descStamp_ = file.stamp;
    descName_ = file.name;
    descIdentity_ = file.identity;
    descTime_ = file.modified;
  }
  if (!hasInfo_ && MatchesPattern(kInfoPattern, file.name)) {
    hasInfo_ = true;
    infoStamp_ = file.stamp;
  }
  if (!MatchesPattern(kEveryFilePattern, file.name)) return;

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
