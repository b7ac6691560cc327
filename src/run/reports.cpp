#include "run/reports.h"

#include <cstdio>

#include "update/template_file.h"

namespace veskar {

std::string RunErrorText(const RunError& error) {
  const auto site = static_cast<std::uint32_t>(error.site);
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", error.number,
                static_cast<unsigned>(site >> 16), static_cast<unsigned>(site & 0xFFFF));
  return text;
}

int ReportCannotFind(Host& host, std::string_view programDir) {
  host.ConsoleLine(" ", ConsoleColour::kCurrent);
  std::string line = "Error! Can not find:  ";
  line += programDir;
  line += kTemplateFileName;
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
