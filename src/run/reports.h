// The two failure reports. Each returns the exit code the run ends with.
#pragma once

#include <string>
#include <string_view>

#include "platform/host.h"
#include "update/run_error.h"

namespace veskar {

inline constexpr int kExitDone = 0;
inline constexpr int kExitStopped = 1;
inline constexpr int kCannotFindWaitMs = 2000;

// "Runtime error 005 at 0002:0010." with its CR LF line end.
std::string RunErrorText(const RunError& error);

// The line standard error gets for one failing area of a collection, naming the description
// file (or the directory) and the error in the report's form and in words:
// "veskar: /srv/files/util/FILE_ID.DIZ: Runtime error 005 at 0002:0010 (access denied)".
// The path is shown as ShownPath shows it, so the line is one line of bounded length.
std::string AreaFailureLine(std::string_view path, const RunError& error);

// The line standard error gets once in a run whose locks between runs cannot be had
// (Host::LocksBetweenRuns): its appends may then meet another run's survey of the same area.
inline constexpr std::string_view kNoLocksLine =
    "veskar: no place of this user's own for the lock file between runs; this run does not wait "
    "for other runs\n";

// A line with a blank, then "Error! Can not find:  " + the template's path (programDir +
// "VESKAR.CTL", or the file of --template) in light red on the console, then a pause of two
// seconds. Returns 1.
int ReportCannotFind(Host& host, std::string_view templatePath);

// Writes the run-time error report to standard output. Returns the error number.
int RunErrorStop(Host& host, const RunError& error);

}  // namespace veskar
