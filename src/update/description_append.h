// The description append: add the text at the end of FILE_ID.DIZ and put its stamp back.
#pragma once

#include <optional>
#include <string_view>

#include "platform/host.h"
#include "survey/survey.h"
#include "update/run_error.h"

namespace veskar {

// Appends `text` to the description file the survey of `targetDir` found (`survey.descName`,
// and no other file than `survey.descIdentity`), and sets its modification time back to
// `survey.descTime`. The text goes to the file's end as it is at the write, so that what others
// append meanwhile stays. On a failed write what this run stored is cut back, as long as
// nothing came after it, and the time put back. The run's turn on the directory is taken first;
// signals are held from the open to the close. A description that another program is writing
// ends the run with kSharingViolation at the open, nothing written.
std::optional<RunError> AppendToDescription(Host& host, Directory& targetDir,
                                            const SurveyResult& survey, std::string_view text);

}  // namespace veskar
