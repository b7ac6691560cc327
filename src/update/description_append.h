// The description append: add the text at the end of FILE_ID.DIZ and put its stamp back.
#pragma once

#include <string_view>

#include "platform/host.h"
#include "survey/survey.h"
#include "update/run_error.h"

namespace veskar {

// What the description got. For a run that writes nothing, kAppended: it would have got the text.
enum class AppendOutcome { kAppended, kAlreadyThere };

using AppendResult = Result<AppendOutcome, RunError>;

// Appends `text` to the description file the survey of `targetDir` found (the entry
// `survey.description`, and no other file), and sets its modification time back to
// `survey.descTime`. The text goes to the file's end as it is at the write, so that what others
// append meanwhile stays. On a failed write what this run stored is cut back, as long as
// nothing came after it, and the time put back. The directory's exclusive lock is taken first,
// while signals still act (a run kept waiting can still be ended), and kept until the time is
// back and the file closed; signals are held from the open to the close. A description that
// another program is writing fails with kSharingViolation at the open, nothing written. Before
// the first byte it makes sure that this run may set the description's time: a run that could
// not put the date back writes nothing (005 at the open's location, or the host's error).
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

}  // namespace veskar
