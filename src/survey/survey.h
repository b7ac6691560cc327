// The survey of a target directory: the description file, the info file, and every ordinary
// file's date and number, all gathered in one listing of the directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/result.h"
#include "survey/date_text.h"

namespace veskar {

inline constexpr std::string_view kDescriptionName = "FILE_ID.DIZ";
inline constexpr std::string_view kInfoPattern = "*.NFO";
inline constexpr std::string_view kEveryFilePattern = "*.*";
inline constexpr std::string_view kMissingInfo = "MISSING";

struct SurveyResult {
  // The description file as the listing found it (its name exactly as listed, which file it
  // was, the listing's handle on it where the host kept one): the append opens this entry and
  // writes to no other file.
  Entry description;
  HostTime descTime;  // its exact modification time, put back after the append
  FileStamp descStamp = 0;
  std::string descDate;
  std::string infoDate;
  std::string oldestDate;
  std::string newestDate;
  std::int64_t fileCount = 0;
};

// How far apart two UTC offsets can be (UTC-12 to UTC+14): a file more than this much older in
// UTC than another is older in every local time too.
inline constexpr std::int64_t kWidestOffsetGapSeconds = 26 * 60 * 60;

// Takes the directory's ordinary files in their order and keeps what the three searches of a
// survey would find: the description file, the first info file, and over every file the count
// and the strictly oldest and newest day in local time (a tie keeps the file seen first).
//
// A file's local stamp is asked of the host only where it can decide something: a file whose
// UTC time lies more than kWidestOffsetGapSeconds inside the oldest and the newest so far can
// become neither, whatever the time zone, so only files near them (and each new one of them)
// are converted.
//
// Of several names of the description in different letter case, the one chosen is the one no
// uploader's file can displace: a regular file before a link, the exact name "FILE_ID.DIZ"
// before any other spelling, a file of the running user or the directory's owner before one of
// anybody else; among equals the first in directory order. The listing keeps a handle on every
// entry of the name, so the one chosen is the file it dated.
//
// Subdirectories, where the listing yields them, go to `subdirectories` (when not null).
class SurveyTally final : public FileVisitor {
 public:
  explicit SurveyTally(Host& host, FileVisitor* subdirectories = nullptr)
      : host_(host), subdirectories_(subdirectories) {}

  bool KeepsHandle(std::string_view name) const override;
  void Visit(const FoundFile& file) override;
  bool WantsDirectories() const override;
  void VisitDirectory(const FoundDirectory& directory) override;

  bool HasDescription() const { return hasDesc_; }
  // The result, with date texts written with `separator`.
  SurveyResult Survey(std::string_view separator) const;

 private:
  // The day of `time` in local time, and its stamp.
  struct LocalDay {
    FileStamp stamp = 0;
    DateKey key = 0;
  };
  LocalDay DayOf(const HostTime& time) const;

  Host& host_;
  FileVisitor* subdirectories_;
  bool hasDesc_ = false;
  bool hasInfo_ = false;
  int descRank_ = 0;
  Entry desc_;
  HostTime descTime_;
  HostTime infoTime_;
  std::int64_t count_ = 0;
  // The oldest and the newest file so far: the day it gives in local time and its UTC time.
  LocalDay newest_;
  HostTime newestTime_;
  LocalDay oldest_;
  HostTime oldestTime_;
};

// The survey of the open target directory `dir`, which the caller lists under the directory's
// lock (Host::LockDirectory: no other run of this user's then changes it meanwhile): absent when
// it holds no description file, whatever the reason; failed with the error that stopped the
// listing, which leaves nothing to go on (what a listing that stopped part way saw is not the
// directory). Subdirectories, when the listing yields them, go to `subdirectories`.
Result<SurveyResult> RunSurvey(Host& host, Directory& dir, std::string_view separator,
                               FileVisitor* subdirectories = nullptr);

}  // namespace veskar
