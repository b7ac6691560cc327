// The template stage: read the template VESKAR.CTL beside the program and expand it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/host.h"
#include "survey/survey.h"
#include "update/run_error.h"

namespace veskar {

inline constexpr std::string_view kTemplateFileName = "VESKAR.CTL";

// The template could not be opened, for whatever reason.
struct TemplateMissing {};

using TemplateOutcome = std::variant<std::string, TemplateMissing, RunError>;

// The file a run with `programDir` reads as its template: its full path with every link
// resolved (the name looked for when the host cannot tell), or nothing when it cannot be opened.
std::optional<std::string> TemplateFile(Host& host, const std::string& programDir);

// Opens `programDir` + "VESKAR.CTL" for reading, reads it to its end in blocks and expands it.
// An empty file, or one whose last byte is "&", is a read past the end (100).
TemplateOutcome ExpandTemplate(Host& host, const std::string& programDir,
                               const SurveyResult& facts);

// The template read once for many surveys: read and checked as ExpandTemplate reads it, and
// kept as a CompactTemplate's bytes, which ExpandTemplateText expands for each survey.
using TemplateRead = std::variant<std::string, TemplateMissing, RunError>;
TemplateRead ReadTemplate(Host& host, const std::string& programDir);

}  // namespace veskar
