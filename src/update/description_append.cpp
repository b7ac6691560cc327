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

// The append's turn on the directory, from before signals are held (a run kept waiting can still
// be ended) until the append is over.
class AppendTurn {
 public:
  explicit AppendTurn(Directory& dir) : dir_(dir) { dir_.TakeAppendTurn(); }
  ~AppendTurn() { dir_.EndAppendTurn(); }
  AppendTurn(const AppendTurn&) = delete;
  AppendTurn& operator=(const AppendTurn&) = delete;

 private:
  Directory& dir_;
};

// Writes all of `text`, in as few requests as the host allows; `stored` counts what went in.
DosError WriteAll(OpenFile& file, std::string_view text, std::uint64_t& stored) {
  while (!text.empty()) {
    const Transfer put = file.Write(text.data(), text.size());
    stored += put.count;
    if (put.error != kNoError) return put.error;
    if (put.count == 0) return kDiskFull;
    text.remove_prefix(put.count);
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
  std::uint64_t now = 0;
  if (file.Size(now) != kNoError || now != size + stored) return;
  if (file.Truncate(size) == kNoError) file.SetModified(descTime);
}

// The append once the description file is open.
std::optional<RunError> AppendToOpen(OpenFile& file, std::string_view text,
                                     const HostTime& descTime) {
  DosError error = kNoError;
  std::uint64_t size = 0;
  if ((error = file.Size(size)) != kNoError) return RunError{error, ErrorSite::kDescSize};
  if ((error = file.Seek(size)) != kNoError) return RunError{error, ErrorSite::kDescSeek};

  std::uint64_t stored = 0;
  error = WriteAll(file, text, stored);
  // A write error that the file system keeps until the data is flushed counts as the write's.
  if (error == kNoError && stored > 0) error = file.Flush();
  if (error != kNoError) {
    // Leave no half text behind. Should the cut fail there is nothing more to try; the report
    // names the write's error.
    CutBack(file, size, stored, descTime);
    return RunError{error, ErrorSite::kDescWrite};
  }

  // After the last write, so that nothing changes the time again; a failure here goes unnoticed.
  file.SetModified(descTime);
  // Others may open the file again as soon as its time is back, not only once it is closed.
  file.EndExclusiveUse();
  if ((error = file.Close()) != kNoError) return RunError{error, ErrorSite::kDescClose};
  return std::nullopt;
}

// Sets the time the survey saw, which the file has unless it changed since: the put-back after
// the write asks the system the same question, so a run that may not set it (the file is not
// its user's) is stopped here, before the first byte, instead of leaving the date at the time
// of the run. Any other failure to set it goes unnoticed, as the put-back's does: a time the
// host cannot store is no reason to refuse the text.
std::optional<RunError> TimeCanBePutBack(OpenFile& file, const HostTime& descTime) {
  if (file.SetModified(descTime) == kAccessDenied) {
    return RunError{kAccessDenied, ErrorSite::kDescOpen};
  }
  return std::nullopt;
}

// Whether the file ends with `text`, reading its last text.size() bytes and nothing else.
std::optional<RunError> EndsWithText(OpenFile& file, std::string_view text, bool& endsWith) {
  endsWith = false;
  DosError error = kNoError;
  std::uint64_t size = 0;
  if ((error = file.Size(size)) != kNoError) return RunError{error, ErrorSite::kDescSize};
  if (size < text.size()) return std::nullopt;
  if ((error = file.Seek(size - text.size())) != kNoError) {
    return RunError{error, ErrorSite::kDescSeek};
  }
  std::string end(text.size(), '\0');
  std::size_t got = 0;
  while (got < end.size()) {
    const Transfer read = file.Read(end.data() + got, end.size() - got);
    if (read.error != kNoError) return RunError{read.error, ErrorSite::kDescReadEnd};
    if (read.count == 0) return std::nullopt;  // shorter now than it was a moment ago
    got += read.count;
  }
  endsWith = end == text;
  return std::nullopt;
}

std::optional<RunError> CloseUnchanged(OpenFile& file) {
  file.EndExclusiveUse();
  if (const DosError error = file.Close(); error != kNoError) {
    return RunError{error, ErrorSite::kDescClose};
  }
  return std::nullopt;
}

}  // namespace

std::optional<RunError> AppendToDescription(Host& host, Directory& targetDir,
                                            const SurveyResult& survey, std::string_view text) {
  const AppendTurn turn(targetDir);
  SignalHold hold(host);
  DosError error = kNoError;
  const std::unique_ptr<OpenFile> file =
      targetDir.OpenForAppend(survey.descName, survey.descIdentity, survey.descHeld.get(), error);
  if (!file) return RunError{error, ErrorSite::kDescOpen};
  if (auto refused = TimeCanBePutBack(*file, survey.descTime)) return refused;
  return AppendToOpen(*file, text, survey.descTime);
}

std::optional<RunError> AppendOnce(Host& host, Directory& targetDir, const SurveyResult& survey,
                                   std::string_view text, bool& alreadyThere) {
  alreadyThere = false;
  const AppendTurn turn(targetDir);
  SignalHold hold(host);
  DosError error = kNoError;
  const std::unique_ptr<OpenFile> file =
      targetDir.OpenDescription(survey.descName, survey.descIdentity, survey.descHeld.get(),
                                DescriptionAccess::kAppendAndRead, error);
  if (!file) return RunError{error, ErrorSite::kDescOpen};
  if (auto failed = EndsWithText(*file, text, alreadyThere)) return failed;
  if (alreadyThere) return CloseUnchanged(*file);
  if (auto refused = TimeCanBePutBack(*file, survey.descTime)) return refused;
  return AppendToOpen(*file, text, survey.descTime);
}

std::optional<RunError> LookAtDescription(Directory& targetDir, const SurveyResult& survey,
                                          std::string_view text, bool once, bool& alreadyThere) {
  alreadyThere = false;
  DosError error = kNoError;
  const std::unique_ptr<OpenFile> file = targetDir.OpenDescription(
      survey.descName, survey.descIdentity, survey.descHeld.get(), DescriptionAccess::kRead, error);
  if (!file) return RunError{error, ErrorSite::kDescOpen};
  if (once) {
    if (auto failed = EndsWithText(*file, text, alreadyThere)) return failed;
  }
  return CloseUnchanged(*file);
}

}  // namespace veskar
