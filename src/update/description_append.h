// The description append: add the text at the end of FILE_ID.DIZ and put its stamp back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "update/run_error.h"

namespace veskar {

// Appends `text` to the description file the survey found in `targetDir` as `descName`, and
// sets its modification time back to `descTime`. On a failed write the file is cut back to its
// former size and its time put back, so that it is exactly as before. Breaks are held for the
// whole append.
std::optional<RunError> AppendToDescription(Host& host, const std::string& targetDir,
                                            std::string_view descName, std::string_view text,
                                            const HostTime& descTime);

}  // namespace veskar
