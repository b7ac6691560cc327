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

// The last steps of a change: the time put back, the file closed (which lets others in again).
AppendResult PutTimeBackAndClose(OpenFile& file, const HostTime& descTime, AppendOutcome outcome) {
  // After the last write, so that nothing changes the time again; a failure here goes unnoticed.
  file.SetModified(descTime);
  if (const DosError error = file.Close(); error != kNoError) {
    return FailedAt<AppendOutcome>(ErrorSite::kDescClose, error);
  }
  return outcome;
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

  return PutTimeBackAndClose(file, descTime, AppendOutcome::kAppended);
}

// Whether this run may set the time the survey saw, which the file has unless it changed since:
// the put-back after the write asks the system the same question, so a run that may not set it
// is stopped here, before the first byte, instead of leaving the date at the time of the run.
// kNoError where it may; else the error that says why not: the host's cause where it tells one
// (append-only, say), and otherwise the usual one, a file that is not the run's user's. Any other
// failure to set it goes unnoticed, as the put-back's does: a time the host cannot store is no
// reason to refuse the text.
DosError DateRefusal(OpenFile& file, const HostTime& descTime) {
  const DosError error = file.SetModified(descTime);
  if (error != kAccessDenied) return kNoError;
  return error.cause() != ErrorCause::kNone ? error : kNotTheOwner;
}

// The `length` bytes of the file from `offset`; absent where it ends before them (shorter now
// than it was a moment ago).
Result<std::string, RunError> ReadBytesAt(OpenFile& file, std::uint64_t offset,
                                          std::size_t length) {
  if (const DosError error = file.Seek(offset); error != kNoError) {
    return FailedAt<std::string>(ErrorSite::kDescSeek, error);
  }
  std::string bytes(length, '\0');
  std::size_t got = 0;
  while (got < length) {
    const Result<std::size_t> read = file.Read(bytes.data() + got, length - got);
    if (read.failed()) return FailedAt<std::string>(ErrorSite::kDescReadEnd, read.error());
    if (*read == 0) return Result<std::string, RunError>::Absent();
    got += *read;
  }
  return bytes;
}

// Whether the file ends with `text`, reading its last text.size() bytes and nothing else.
Result<bool, RunError> EndsWithText(OpenFile& file, std::string_view text) {
  const Result<std::uint64_t> size = file.Size();
  if (size.failed()) return FailedAt<bool>(ErrorSite::kDescSize, size.error());
  if (*size < text.size()) return false;
  const Result<std::string, RunError> end = ReadBytesAt(file, *size - text.size(), text.size());
  if (end.failed()) return Result<bool, RunError>::Failure(end.error());
  return end.ok() && *end == text;
}

// Closes the file with nothing written; the outcome is `outcome`.
AppendResult CloseUnchanged(OpenFile& file, AppendOutcome outcome) {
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

// The last bytes of a file of `size` bytes, kEndTailLength of them at the most.
Result<std::string, RunError> ReadEnd(OpenFile& file, std::uint64_t size) {
  const std::size_t length =
      size < kEndTailLength ? static_cast<std::size_t>(size) : kEndTailLength;
  Result<std::string, RunError> end = ReadBytesAt(file, size - length, length);
  // Shorter now than a moment ago: another program is changing it.
  if (end.absent()) return FailedAt<std::string>(ErrorSite::kDescReadEnd, kSharingViolation);
  return end;
}

// A description's end as read, and what the run makes of it.
struct Planned {
  std::uint64_t size = 0;
  std::string tail;
  EndEdit edit;
};

Result<Planned, RunError> PlanFor(OpenFile& file, std::string_view text, const EndRule& rule) {
  const Result<std::uint64_t> size = file.Size();
  if (size.failed()) return FailedAt<Planned>(ErrorSite::kDescSize, size.error());
  Result<std::string, RunError> tail = ReadEnd(file, *size);
  if (tail.failed()) return Result<Planned, RunError>::Failure(tail.error());
  EndEdit edit = PlanEndEdit(*tail, *size <= kEndTailLength, text, rule);
  return Planned{*size, std::move(*tail), std::move(edit)};
}

// Puts `removed` back, the end that a failed rewrite cut off a file it left `kept` bytes long
// and then stored `stored` bytes in: only while the file ends with those (bytes another writer
// added after them stay, and then the end cannot go back; `writeError` says why). An end that
// does not go back whole is taken out again, for a piece of it is no text a later run knows: the
// file ends at `kept`. The time is put back. kNoError once the file is as it was.
DosError PutBackEnd(OpenFile& file, std::uint64_t kept, std::uint64_t stored,
                    std::string_view removed, const HostTime& descTime, DosError writeError) {
  const Result<std::uint64_t> now = file.Size();
  if (!now.ok()) return now.error();
  if (*now != kept + stored) return writeError;
  if (stored > 0) {
    if (const DosError error = file.Truncate(kept); error != kNoError) {
      file.SetModified(descTime);
      return error;
    }
  }
  std::uint64_t restored = 0;
  DosError error = WriteAll(file, removed, restored);
  if (error == kNoError) error = file.Flush();
  if (error != kNoError) {
    CutBack(file, kept, restored, descTime);
    return error;
  }
  file.SetModified(descTime);
  return kNoError;
}

// The edit of a file of `plan.size` bytes that cuts bytes off its end.
AppendResult RewriteEnd(OpenFile& file, const Planned& plan, const HostTime& descTime) {
  // Only while the end is the one read: bytes another writer added since would go with the cut.
  const Result<std::uint64_t> now = file.Size();
  if (now.failed()) return FailedAt<AppendOutcome>(ErrorSite::kDescSize, now.error());
  if (*now != plan.size) return FailedAt<AppendOutcome>(ErrorSite::kDescCut, kSharingViolation);
  const std::uint64_t kept = plan.size - plan.edit.cut;
  const std::string_view removed =
      std::string_view(plan.tail).substr(plan.tail.size() - plan.edit.cut);
  if (const DosError error = file.Truncate(kept); error != kNoError) {
    file.SetModified(descTime);  // a cut that failed may still have touched the time
    return FailedAt<AppendOutcome>(ErrorSite::kDescCut, error);
  }
  std::uint64_t stored = 0;
  DosError error = WriteAll(file, plan.edit.write, stored);
  // A write error that the file system keeps until the data is flushed counts as the write's.
  if (error == kNoError) error = file.Flush();
  if (error != kNoError) {
    const DosError putBack = PutBackEnd(file, kept, stored, removed, descTime, error);
    if (putBack != kNoError) return FailedAt<AppendOutcome>(ErrorSite::kDescPutBack, putBack);
    return FailedAt<AppendOutcome>(ErrorSite::kDescWrite, error);
  }
  return PutTimeBackAndClose(file, descTime, AppendOutcome::kAppended);
}

EndResult Ended(const AppendResult& result, EndEdit& edit) {
  if (result.failed()) return EndResult::Failure(result.error());
  return EndOutcome{*result, std::move(edit.write), std::move(edit.found)};
}

}  // namespace

AppendResult AppendToDescription(Host& host, Directory& targetDir, const SurveyResult& survey,
                                 std::string_view text) {
  SignalHold hold(host);
  auto file = OpenFound(targetDir, survey, DescriptionAccess::kAppend);
  if (!file.ok()) return AppendResult::Failure(file.error());
  if (const DosError refused = DateRefusal(**file, survey.descTime)) {
    return FailedAt<AppendOutcome>(ErrorSite::kDescOpen, refused);
  }
  return AppendToOpen(**file, text, survey.descTime);
}

AppendResult AppendOnce(Host& host, Directory& targetDir, const SurveyResult& survey,
                        std::string_view text) {
  SignalHold hold(host);
  auto file = OpenFound(targetDir, survey, DescriptionAccess::kAppendAndRead);
  if (!file.ok()) return AppendResult::Failure(file.error());
  const Result<bool, RunError> there = EndsWithText(**file, text);
  if (there.failed()) return AppendResult::Failure(there.error());
  if (*there) return CloseUnchanged(**file, AppendOutcome::kAlreadyThere);
  if (const DosError refused = DateRefusal(**file, survey.descTime)) {
    return FailedAt<AppendOutcome>(ErrorSite::kDescOpen, refused);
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
  if (const DosError refused = (*file)->CanSetModified(); refused == kAccessDenied) {
    return FailedAt<AppendOutcome>(ErrorSite::kDescOpen,
                                   refused.cause() != ErrorCause::kNone ? refused : kNotTheOwner);
  }
  return CloseUnchanged(**file, AppendOutcome::kAppended);
}

AppendOutcome OutcomeOf(const EndEdit& edit, const EndRule& rule) {
  if (rule.mode == EndMode::kRemove) {
    return edit.changes ? AppendOutcome::kRemoved : AppendOutcome::kNothingToRemove;
  }
  if (!edit.changes) return AppendOutcome::kAlreadyThere;
  return edit.found.empty() ? AppendOutcome::kAppended : AppendOutcome::kReplaced;
}

EndResult EditDescriptionEnd(Host& host, Directory& targetDir, const SurveyResult& survey,
                             std::string_view text, const EndRule& rule) {
  SignalHold hold(host);
  auto file = OpenFound(targetDir, survey, DescriptionAccess::kAppendAndRead);
  if (!file.ok()) return EndResult::Failure(file.error());
  Result<Planned, RunError> plan = PlanFor(**file, text, rule);
  if (plan.failed()) return EndResult::Failure(plan.error());
  const AppendOutcome outcome = OutcomeOf(plan->edit, rule);
  if (!plan->edit.changes) return Ended(CloseUnchanged(**file, outcome), plan->edit);
  if (const DosError refused = DateRefusal(**file, survey.descTime)) {
    return FailedAt<EndOutcome>(ErrorSite::kDescOpen, refused);
  }
  // Nothing cut: an append of what the edit writes, as any.
  AppendResult result = plan->edit.cut == 0
                            ? AppendToOpen(**file, plan->edit.write, survey.descTime)
                            : RewriteEnd(**file, *plan, survey.descTime);
  if (result.ok()) result = outcome;
  return Ended(result, plan->edit);
}

EndResult LookAtDescriptionEnd(Directory& targetDir, const SurveyResult& survey,
                               std::string_view text, const EndRule& rule) {
  auto file = OpenFound(targetDir, survey, DescriptionAccess::kRead);
  if (!file.ok()) return EndResult::Failure(file.error());
  Result<Planned, RunError> plan = PlanFor(**file, text, rule);
  if (plan.failed()) return EndResult::Failure(plan.error());
  return Ended(CloseUnchanged(**file, OutcomeOf(plan->edit, rule)), plan->edit);
}

}  // namespace veskar
