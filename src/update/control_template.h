// The control template stage: read VESKAR.CTL beside the program and expand it.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/host.h"
#include "survey/survey.h"
#include "update/run_error.h"

namespace veskar {

inline constexpr std::string_view kControlFileName = "VESKAR.CTL";

// The control file could not be opened, for whatever reason.
struct ControlFileMissing {};

using TemplateOutcome = std::variant<std::string, ControlFileMissing, RunError>;

// Opens `programDir` + "VESKAR.CTL" for reading, reads it to its end in blocks and expands it.
// An empty file, or one whose last byte is "&", is a read past the end (100).
TemplateOutcome ExpandTemplate(Host& host, const std::string& programDir,
                               const SurveyResult& facts);

}  // namespace veskar
