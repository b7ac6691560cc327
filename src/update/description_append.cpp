#include "update/description_append.h"

#include <utility>

namespace veskar {
namespace {

// Signals are kept back from the open to the close: the text lands whole or not at all, and
// the time is put back after it.
class SignalHold {
 public:
  explicit SignalHold(Host& host) : host_(host) { host_.HoldSignals(); }
  ~SignalHold() { host_.ReleaseSignals(); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  Host& host_;
};

// Writes all of `text`, in as few requests as the host allows; `stored` counts what went in.
DosError WriteAll(OpenFile& file, std::string_view text, std::uint64_t& stored) {
  while (!text.empty()) {
    const Result<std::size_t> put = file.Write(text.data(), text.size());
    if (put.failed()) return put.error();
    if (*put == 0) return kDiskFull;
    stored += *put;
    text.remove_prefix(*put);
  }
  return kNoError;
}

// Takes back the `stored` bytes this run appended to a file of `size` bytes, and puts the time
// back. Only while the file ends with them: when another writer has appended since, cutting
// would take its bytes too, and then the file stays as it is. Nothing stored, nothing to cut (a
// cut to the same size would make the file look new), but a write that failed may still have
// touched the time.
void CutBack(OpenFile& file, std::uint64_t size, std::uint64_t stored, const HostTime& descTime) {
  if (stored == 0) {
    file.SetModified(descTime);
    return;
  }
  const Result<std::uint64_t> now = file.Size();
  if (!now.ok() || *now != size + stored) return;
  if (file.Truncate(size) == kNoError) file.SetModified(descTime);
}

// The append once the description file is open.
AppendResult AppendToOpen(OpenFile& file, std::string_view text, const HostTime& descTime) {
  const Result<std::uint64_t> size = file.Size();
  if (size.failed()) return FailedAt<AppendOutcome>(ErrorSite::kDescSize, size.error());
  if (const DosError error = file.Seek(*size); error != kNoError) {
    return FailedAt<AppendOutcome>(ErrorSite::kDescSeek, error);
  }

  std::uint64_t stored = 0;
  DosError error = WriteAll(file, text, stored);
  // A write error that the file system keeps until the data is flushed counts as the write's.
  if (error == kNoError && stored > 0) error = file.Flush();
  if (error != kNoError) {
    // Leave no half text behind. Should the cut fail there is nothing more to try; the report
    // names the write's error.
    CutBack(file, *size, stored, descTime);
    return FailedAt<AppendOutcome>(ErrorSite::kDescWrite, error);
  }

  // After the last write, so that nothing changes the time again; a failure here goes unnoticed.
  file.SetModified(descTime);
  // Others may open the file again as soon as its time is back, not only once it is closed.
  file.EndExclusiveUse();
  if ((error = file.Close()) != kNoError)
    return FailedAt<AppendOutcome>(ErrorSite::kDescClose, error);
  return AppendOutcome::kAppended;
}

// Whether this run may set the time the survey saw, which the file has unless it changed since:
// the put-back after the write asks the system the same question, so a run that may not set it
// (the file is not its user's) is stopped here, before the first byte, instead of leaving the
// date at the time of the run. Any other failure to set it goes unnoticed, as the put-back's
// does: a time the host cannot store is no reason to refuse the text.
bool TimeCanBePutBack(OpenFile& file, const HostTime& descTime) {
  return file.SetModified(descTime) != kAccessDenied;
}

// Whether the file ends with `text`, reading its last text.size() bytes and nothing else.
Result<bool, RunError> EndsWithText(OpenFile& file, std::string_view text) {
  const Result<std::uint64_t> size = file.Size();
  if (size.failed()) return FailedAt<bool>(ErrorSite::kDescSize, size.error());
  if (*size < text.size()) return false;
  if (const DosError error = file.Seek(*size - text.size()); error != kNoError) {
    return FailedAt<bool>(ErrorSite::kDescSeek, error);
  }
  std::string end(text.size(), '\0');
  std::size_t got = 0;
  while (got < end.size()) {
    const Result<std::size_t> read = file.Read(end.data() + got, end.size() - got);
    if (read.failed()) return FailedAt<bool>(ErrorSite::kDescReadEnd, read.error());
    if (*read == 0) return false;  // shorter now than it was a moment ago
    got += *read;
  }
  return end == text;
}

// Closes the file with nothing written; the outcome is `outcome`.
AppendResult CloseUnchanged(OpenFile& file, AppendOutcome outcome) {
  file.EndExclusiveUse();
  if (const DosError error = file.Close(); error != kNoError) {
    return FailedAt<AppendOutcome>(ErrorSite::kDescClose, error);
  }
  return outcome;
}

// Opens the description the survey found for `access`.
Result<std::unique_ptr<OpenFile>, RunError> OpenFound(Directory& dir, const SurveyResult& survey,
                                                      DescriptionAccess access) {
  Result<std::unique_ptr<OpenFile>> file = dir.OpenDescription(survey.description, access);
  if (file.ok()) return std::move(*file);
  // Nothing there is a file that is gone, as the open says it.
  return FailedAt<std::unique_ptr<OpenFile>>(ErrorSite::kDescOpen,
                                             file.failed() ? file.error() : kFileNotFound);
}

}  // namespace

AppendResult AppendToDescription(Host& host, Directory& targetDir, const SurveyResult& survey,
                                 std::string_view text) {
  const std::unique_ptr<DirectoryLock> lock = host.LockDirectory(targetDir, LockKind::kExclusive);
  SignalHold hold(host);
  auto file = OpenFound(targetDir, survey, DescriptionAccess::kAppend);
  if (!file.ok()) return AppendResult::Failure(file.error());
  if (!TimeCanBePutBack(**file, survey.descTime)) {
    return FailedAt<AppendOutcome>(ErrorSite::kDescOpen, kAccessDenied);
  }
  return AppendToOpen(**file, text, survey.descTime);
}

AppendResult AppendOnce(Host& host, Directory& targetDir, const SurveyResult& survey,
                        std::string_view text) {
  const std::unique_ptr<DirectoryLock> lock = host.LockDirectory(targetDir, LockKind::kExclusive);
  SignalHold hold(host);
  auto file = OpenFound(targetDir, survey, DescriptionAccess::kAppendAndRead);
  if (!file.ok()) return AppendResult::Failure(file.error());
  const Result<bool, RunError> there = EndsWithText(**file, text);
  if (there.failed()) return AppendResult::Failure(there.error());
  if (*there) return CloseUnchanged(**file, AppendOutcome::kAlreadyThere);
  if (!TimeCanBePutBack(**file, survey.descTime)) {
    return FailedAt<AppendOutcome>(ErrorSite::kDescOpen, kAccessDenied);
  }
  return AppendToOpen(**file, text, survey.descTime);
}

AppendResult LookAtDescription(Directory& targetDir, const SurveyResult& survey,
                               std::string_view text, bool once) {
  // The real run's steps in its order, each refused as there: the open (the host refuses the open
  // to read as it would the open to append), the text already there, the time's put-back.
  auto file = OpenFound(targetDir, survey, DescriptionAccess::kRead);
  if (!file.ok()) return AppendResult::Failure(file.error());
  if (once) {
    const Result<bool, RunError> there = EndsWithText(**file, text);
    if (there.failed()) return AppendResult::Failure(there.error());
    if (*there) return CloseUnchanged(**file, AppendOutcome::kAlreadyThere);
  }
  // Asked, not tried: setting the time, even to the one it has, would change the file.
  if ((*file)->CanSetModified() == kAccessDenied) {
    return FailedAt<AppendOutcome>(ErrorSite::kDescOpen, kAccessDenied);
  }
  return CloseUnchanged(**file, AppendOutcome::kAppended);
}

}  // namespace veskar
