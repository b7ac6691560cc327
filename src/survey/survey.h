// The survey of a target directory: the description file, the info file, and every ordinary
// file's date and number, all gathered in one pass over the directory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "survey/date_text.h"

namespace veskar {

inline constexpr std::string_view kDescriptionName = "FILE_ID.DIZ";
inline constexpr std::string_view kInfoPattern = "*.NFO";
inline constexpr std::string_view kEveryFilePattern = "*.*";
inline constexpr std::string_view kMissingInfo = "MISSING";

struct SurveyResult {
  FileStamp descStamp = 0;
  std::string descName;                 // the description file's name exactly as found
  FileIdentity descIdentity;            // which file that was: the append writes to no other
  std::shared_ptr<HeldEntry> descHeld;  // the search's hold on it, where the host kept one
  HostTime descTime;                    // the exact modification time, put back after the append
  std::string descDate;
  std::string infoDate;
  std::string oldestDate;
  std::string newestDate;
  std::int64_t fileCount = 0;
};

// Takes the directory's ordinary files in their order and keeps what the three searches of a
// survey would find: the description file, the first info file, and over every file the count
// and the strictly oldest and newest day (a tie keeps the file seen first).
//
// Of several names of the description in different letter case, the one chosen is the one no
// uploader's file can displace: a regular file before a link, the exact name "FILE_ID.DIZ"
// before any other spelling, a file of the running user or the directory's owner before one of
// anybody else; among equals the first in directory order. The search holds every entry of the
// name, so the one chosen is the file it dated.
class SurveyTally final : public FileVisitor {
 public:
  bool HoldsEntry(std::string_view name) const override;
  void Visit(const FoundFile& file) override;

  bool HasDescription() const { return hasDesc_; }
  // The result, with date texts written with `separator`.
  SurveyResult Result(std::string_view separator) const;

 private:
  bool hasDesc_ = false;
  bool hasInfo_ = false;
  int descRank_ = 0;
  FileStamp descStamp_ = 0;
  std::string descName_;
  FileIdentity descIdentity_;
  std::shared_ptr<HeldEntry> descHeld_;
  HostTime descTime_;
  FileStamp infoStamp_ = 0;
  std::int64_t count_ = 0;
  DateKey newestKey_ = 0;
  FileStamp newestStamp_ = 0;
  DateKey oldestKey_ = 0;
  FileStamp oldestStamp_ = 0;
};

// The survey of the held target directory, or nothing when it holds no description file, for
// whatever reason: then the run ends with exit code 1.
std::optional<SurveyResult> RunSurvey(Directory& targetDir, std::string_view separator);

}  // namespace veskar
