// The run over the areas DIRECTORY names: the one area, or with --recursive the collection of
// every area below it. Each area goes through one pipeline: its survey, the template (read once,
// at the first area that has a description), the text, and the append or what the options make
// of it. A run of one area is a collection of one area that ends as the classic command does.
#pragma once

#include "platform/host.h"
#include "run/command_line.h"

namespace veskar {

// Returns the exit code. One area: 0 when it got its text (or had it, or with --dry-run would
// get it), 1 when its directory or description is not there (nothing printed), else the error
// number after the run-time error report. A collection: 0 when no area failed, else the error
// number of the first failure, each failure named on standard error and stopping no other; 1
// when no area has a description (after a line on standard error saying so). Both:
// 1 when the template cannot be found (after the cannot-find report, once); the number of a
// fault reading it (after the run-time error report, once; in a collection a line on standard
// error naming the template instead); 1 when a dry run's record or a --verbose line cannot be
// written. With --verbose, each area that got its text (or in a dry run would) has a line, on
// standard output (in a dry run on standard error, beside the records), and a collection ends
// with its counts on standard error, on a terminal or not.
// A collection's --exclude patterns and --exclude-from files are had first: 1 when one cannot
// be read or a pattern names no directory, after a line on standard error, and nothing else is
// done.
int RunAreas(Host& host, const RunSettings& settings, const RunModes& modes);

}  // namespace veskar
