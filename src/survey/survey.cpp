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

// Whether `earlier` is more than the widest gap between two UTC offsets before `later`, so
// that it is earlier in every local time too. Exact for any two 64-bit second counts.
bool FarBefore(std::int64_t earlier, std::int64_t later) {
  return earlier<later&& static_cast<std::uint64_t>(later) -
                 static_cast<std::uint64_t>(
                     earlier)> static_cast<std::uint64_t>(kWidestOffsetGapSeconds);
}

}  // namespace

bool SurveyTally::KeepsHandle(std::string_view name) const {
  return kDescription.Matches(name);
}

bool SurveyTally::WantsDirectories() const {
  return subdirectories_ != nullptr && subdirectories_->WantsDirectories();
}

void SurveyTally::VisitDirectory(const FoundDirectory& directory) {
  if (subdirectories_ != nullptr) subdirectories_->VisitDirectory(directory);
}

SurveyTally::LocalDay SurveyTally::DayOf(const HostTime& time) const {
  const FileStamp stamp = host_.LocalStamp(time);
  return LocalDay{stamp, ComputeDateKey(UnpackStamp(stamp))};
}

void SurveyTally::Visit(const FoundFile& file) {
  if (kDescription.Matches(file.name)) {
    const int rank = DescriptionRank(file);
    if (!hasDesc_ || rank < descRank_) {
      hasDesc_ = true;
      descRank_ = rank;
      desc_ = file.ToEntry();
      descTime_ = file.modified;
    }
  }
  if (!hasInfo_ && kInfo.Matches(file.name)) {
    hasInfo_ = true;
    infoTime_ = file.modified;
  }
  if (!kEveryFile.Matches(file.name)) return;

  const std::int64_t seconds = file.modified.seconds;
  if (count_ == 0) {
    newest_ = oldest_ = DayOf(file.modified);
    newestTime_ = oldestTime_ = file.modified;
  } else if (!FarBefore(seconds, newestTime_.seconds) || !FarBefore(oldestTime_.seconds, seconds)) {
    // Near the newest or the oldest: only its day in local time can tell.
    const LocalDay day = DayOf(file.modified);
    if (day.key > newest_.key) {
      newest_ = day;
      newestTime_ = file.modified;
    }
    if (day.key < oldest_.key) {
      oldest_ = day;
      oldestTime_ = file.modified;
    }
  }
  ++count_;
}

SurveyResult SurveyTally::Survey(std::string_view separator) const {
  SurveyResult result;
  result.description = desc_;
  result.descTime = descTime_;
  result.descStamp = hasDesc_ ? host_.LocalStamp(descTime_) : 0;
  result.descDate = FormatDateText(result.descStamp, separator);
  result.infoDate =
      hasInfo_ ? FormatDateText(host_.LocalStamp(infoTime_), separator) : std::string(kMissingInfo);
  result.oldestDate = FormatDateText(oldest_.stamp, separator);
  result.newestDate = FormatDateText(newest_.stamp, separator);
  result.fileCount = count_;
  return result;
}

Result<SurveyResult> RunSurvey(Host& host, Directory& dir, std::string_view separator,
                               FileVisitor* subdirectories) {
  SurveyTally tally(host, subdirectories);
  const DosError listed = dir.List(tally);
  if (listed != kNoError) return Result<SurveyResult>::Failure(listed);
  if (!tally.HasDescription()) return Result<SurveyResult>::Absent();
  return tally.Survey(separator);
}

}  // namespace veskar
