// --check: the template a run would read, judged and tried on a sample area, as `visudo -c` and
// `nginx -t` try theirs. Nothing is written anywhere.
#pragma once

#include <string>
#include <string_view>

#include "platform/host.h"
#include "survey/survey.h"

namespace veskar {

// What standard output gets: the sample area's facts, then the text the template gives it,
// exactly, with a line end after it where it has none ("A sample area: FILE_ID.DIZ of
// 125-08-15, an info file of 125-08-14, 12 files from 98-01-03 to 125-08-15. Its text,
// 71 bytes:" on two lines). A template a run stops at has no text: a line says so.
std::string SampleText(const SurveyResult& facts, const std::string* text,
                       std::string_view lineEnd);

// Reads the template at `path` whole and prints each finding on standard error, one line each
// ("FILE:LINE:COLUMN: warning: ...", FILE its name with links resolved, shown as paths are),
// then the sample on standard output. Returns 0 when nothing is wrong, 1 with findings; 1 after
// the cannot-find report when it cannot be opened; the error number after a line on standard
// error when it cannot be read; 1 when standard output cannot be written.
int RunCheck(Host& host, const std::string& path);

}  // namespace veskar
