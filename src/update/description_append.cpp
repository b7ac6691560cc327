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

}  // namespace

std::optional<RunError> AppendToDescription(Host& host, Directory& targetDir,
                                            const SurveyResult& survey, std::string_view text) {
  // Waited for while signals still act, so that a run kept waiting can be ended.
  targetDir.TakeAppendTurn();
  SignalHold hold(host);
  DosError error = kNoError;
  const std::unique_ptr<OpenFile> file =
      targetDir.OpenForAppend(survey.descName, survey.descIdentity, survey.descHeld.get(), error);
  if (!file) return RunError{error, ErrorSite::kDescOpen};
  return AppendToOpen(*file, text, survey.descTime);
}

}  // namespace veskar
