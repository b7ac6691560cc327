// The two questions a user may ask instead of starting a run: the usage and the version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veskar {

enum class InfoRequest { kNone, kHelp, kVersion };

// Help or the version only when one of their spellings is the first and only argument; any
// other command line is a run (so "veskar --help more" names a directory "--help").
InfoRequest InfoRequestFrom(const std::vector<std::string>& args,
                            const std::vector<std::string_view>& helpOptions);

// The short usage, naming the help spellings the host accepts and the template the program
// reads (programDir + "VESKAR.CTL").
std::string UsageText(const std::vector<std::string_view>& helpOptions,
                      std::string_view programDir);

// "veskar" and the version, on one line.
std::string VersionText();

}  // namespace veskar
