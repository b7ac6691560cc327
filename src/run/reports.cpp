#include "run/reports.h"

#include <cstdio>

#include "run/shown_path.h"

namespace veskar {

namespace {

// "Runtime error 005 at 0002:0010", the report without its full stop and line end.
std::string RunErrorWords(const RunError& error) {
  const auto site = static_cast<std::uint32_t>(error.site);
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X", error.number.number(),
                static_cast<unsigned>(site >> 16), static_cast<unsigned>(site & 0xFFFF));
  return text;
}

}  // namespace

std::string RunErrorText(const RunError& error) {
  return RunErrorWords(error) + ".\r\n";
}

std::string AreaFailureLine(std::string_view path, const RunError& error) {
  std::string line = "veskar: ";
  line += ShownPath(path);
  line += ": ";
  line += RunErrorWords(error);
  line += " (";
  line += ErrorWords(error.number);
  line += ")\n";
  return line;
}

int ReportCannotFind(Host& host, std::string_view templatePath) {
  host.ConsoleLine(" ", ConsoleColour::kCurrent);
  std::string line = "Error! Can not find:  ";
  line += templatePath;
  host.ConsoleLine(line, ConsoleColour::kLightRed);
  host.Wait(kCannotFindWaitMs);
  return kExitStopped;
}

int RunErrorStop(Host& host, const RunError& error) {
  // The report is the run's last word: a report that cannot be written changes no exit code.
  host.StandardOutput(RunErrorText(error));
  return error.number;
}

}  // namespace veskar
