// The description append: add the text at the end of FILE_ID.DIZ and put its stamp back.
#pragma once

#include <string>
#include <string_view>

#include "platform/host.h"
#include "survey/survey.h"
#include "update/end_edit.h"
#include "update/run_error.h"

namespace veskar {

// What the description got. For a run that writes nothing, what it would have got.
enum class AppendOutcome {
  kAppended,
  kAlreadyThere,
  kReplaced,         // its text gave way to this run's (--replace)
  kRemoved,          // its text was cut off (--remove)
  kNothingToRemove,  // it ends with no text the template could have made (--remove)
};

using AppendResult = Result<AppendOutcome, RunError>;

// Appends `text` to the description file the survey of `targetDir` found (the entry
// `survey.description`, and no other file), and sets its modification time back to
// `survey.descTime`. The text goes to the file's end as it is at the write, so that what others
// append meanwhile stays. On a failed write what this run stored is cut back, as long as
// nothing came after it, and the time put back. The caller holds the directory's exclusive lock
// (Host::LockDirectory), taken before its survey's listing while signals still act (a run kept
// waiting can still be ended), until this returns; signals are held from the open to the close. A
// description that another program is writing fails with kSharingViolation at the open, nothing
// written. Before the first byte it makes sure that this run may set the description's time: a run
// that could not put the date back writes nothing (005 at the open's location, its cause the host's
// where it names one, else kNotTheOwner).
AppendResult AppendToDescription(Host& host, Directory& targetDir, const SurveyResult& survey,
                                 std::string_view text);

// As AppendToDescription, except that a description already ending with exactly `text` gets
// nothing, and its time is not touched (kAlreadyThere). Only the end of the file, as long as the
// text, is read, through the file the append writes to.
AppendResult AppendOnce(Host& host, Directory& targetDir, const SurveyResult& survey,
                        std::string_view text);

// For a run that writes nothing: the description the append would open, with the same checks,
// opened for reading only; with `once`, whether it already ends with `text` (kAlreadyThere).
// Fails where the append would before its first byte, with the same error: an open it could not
// make (the host refuses the open to read alike), a time it could not put back (asked without
// touching the file).
AppendResult LookAtDescription(Directory& targetDir, const SurveyResult& survey,
                               std::string_view text, bool once);

// What a run that looks at the description's end first did there, or would do.
struct EndOutcome {
  AppendOutcome outcome = AppendOutcome::kAppended;
  // The bytes written at the end, from the first one that changes: the text, with the line end
  // put before it and the end-of-file marks it went before.
  std::string written;
  // The text that gave way or was cut off.
  std::string found;
};

using EndResult = Result<EndOutcome, RunError>;

// As AppendToDescription, for the options that look at the description's end first (`rule`):
// it reads the last kEndTailLength bytes, through the file it writes to, and nothing before
// them, and makes the edit PlanEndEdit gives. Bytes the edit cuts off the end are cut only while
// the file still has the size it had at the read (else kSharingViolation at kDescCut, nothing
// changed), and kept in memory: a write that fails after the cut takes back what it stored and
// puts them back, as long as nothing came after what this run wrote, and then the file is as it
// was (the write's error at kDescWrite). Where they cannot go back whole, none of them stays, nor
// of the text: the file ends where the cut began (unless the cut back fails too, or another
// writer's bytes came after this run's: they stay, and so does what this run wrote before them),
// and the failure is reported at kDescPutBack with what kept them out (the put-back's error, or
// the write's where another writer came after it). The time is put back but where the size
// cannot be had or another writer came after.
EndResult EditDescriptionEnd(Host& host, Directory& targetDir, const SurveyResult& survey,
                             std::string_view text, const EndRule& rule);

// The outcome of an edit PlanEndEdit gave for `rule`.
AppendOutcome OutcomeOf(const EndEdit& edit, const EndRule& rule);

// For a run that writes nothing: what EditDescriptionEnd would do, with the same checks, the
// description opened for reading only.
EndResult LookAtDescriptionEnd(Directory& targetDir, const SurveyResult& survey,
                               std::string_view text, const EndRule& rule);

}  // namespace veskar
