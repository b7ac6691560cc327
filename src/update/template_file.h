// The template stage: read the template (VESKAR.CTL beside the program, or the file --template
// names), once for every area.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "update/run_error.h"

namespace veskar {

inline constexpr std::string_view kTemplateFileName = "VESKAR.CTL";

// The path a run reads its template from: `templateFile` as given (absolute, or relative to the
// current directory) when there is one, else `programDir` + "VESKAR.CTL".
std::string TemplatePath(const std::string& programDir, const std::string& templateFile);

// The file a run reading the template at `path` reads: its full path with every link resolved
// (`path` itself when the host cannot tell), or nothing when it cannot be opened.
std::optional<std::string> TemplateFile(Host& host, const std::string& path);

// A template read from its file.
struct TemplateRead {
  // The name the lines about the template give it: the file's full path with every link
  // resolved, or the path looked for when the host cannot tell or the file cannot be opened.
  std::string file;
  Result<std::string, RunError> bytes;
};

// Opens the template at `path` for reading and reads it to its end in blocks, even once the text
// it gives is full, so that a fault anywhere in the file is found. The template is kept as a
// CompactTemplate's bytes, which ExpandTemplateText expands for each survey. Absent when the file
// cannot be opened, for whatever reason; an empty file, or one whose last byte is "&", is a read
// past the end (100).
TemplateRead ReadTemplate(Host& host, const std::string& path);

// Every byte of the template at `path`, read as ReadTemplate reads it, for the check: absent
// when it cannot be opened, failed at a fault reading or closing it. An empty file and a final
// "&" are no failure here: they are for the check to tell of.
TemplateRead ReadWholeTemplate(Host& host, const std::string& path);

}  // namespace veskar
