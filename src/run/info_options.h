// The two questions a user may ask instead of starting a run: the usage and the version.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace veskar {

enum class InfoRequest { kNone, kHelp, kVersion };

// Help or the version when one of their spellings is the first and only argument (so "/?" asks
// on Windows only alone). Among the options of a longer command line ReadCommand finds them.
InfoRequest InfoRequestFrom(const std::vector<std::string>& args,
                            const std::vector<std::string_view>& helpOptions);

// The short usage, naming the help spellings the host accepts, the template (the file a run
// reads, `templateFile`, its links resolved, or, when there is none, the name a run looks for,
// programDir + "VESKAR.CTL", shown as ShownPath shows a path) and where the whole reference is;
// each line ends in `lineEnd`.
std::string UsageText(const std::vector<std::string_view>& helpOptions, std::string_view programDir,
                      const std::optional<std::string>& templateFile, std::string_view lineEnd,
                      std::string_view reference);

// "veskar" and the version, on one line ending in `lineEnd`.
std::string VersionText(std::string_view lineEnd);

// The line standard error gets when the usage or the version cannot be written, naming the
// error: "veskar: write error: disk full (101)".
std::string InfoWriteErrorText(DosError error);

}  // namespace veskar
