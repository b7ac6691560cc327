// The check of a template before any run uses it: what the run would do with it that its
// writer may not expect, each with the line and column where it stands, and a sample of the
// text it gives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "survey/survey.h"

namespace veskar {

// The width a line of FILE_ID.DIZ is read at.
inline constexpr std::size_t kDescriptionColumns = 45;

struct TemplateFinding {
  std::size_t line = 1;    // from 1
  std::size_t column = 1;  // from 1, in UTF-8 characters; a byte that begins none counts as one
  bool error = false;      // the run stops on it (an empty template, a final "&"); else a warning
  std::string message;
  bool operator==(const TemplateFinding&) const = default;
};

// Everything worth a word in `templateBytes`, in file order:
// - an empty template and a final lone "&" (errors: the run stops with error 100);
// - "&" and a byte that is no code (dropped by the run), and a code letter after a letter or
//   digit, inside a word ("R&D");
// - a byte-order mark at the start, line ends that are LF alone (all, or some among CR LF), a CR
//   without an LF, an end-of-file mark (^Z), no line end at the end, no text at all;
// - a line that can be wider than 45 columns once expanded, each code at its widest (a date 9
//   columns, "MISSING" 7, a count 5; a tab to the next multiple of 8, a control byte and the
//   byte-order mark none), at the column where it passes 45;
// - a text that can pass 255 bytes (a date 15 bytes at most, a count 5), where the run would
//   cut it at its widest and at its narrowest, and whether the cut can fall inside a UTF-8
//   character.
// Columns count characters of the template line; the byte-order mark takes none.
std::vector<TemplateFinding> CheckTemplate(std::string_view templateBytes);

// The findings as the check prints them, one line each ending in `lineEnd`, as compilers do:
// "FILE:LINE:COLUMN: warning: message" ("error:" for an error).
std::string FindingLines(std::string_view fileName, const std::vector<TemplateFinding>& findings,
                         std::string_view lineEnd);

// The check's exit code: 0 with no finding, 1 with any.
int CheckExitCode(const std::vector<TemplateFinding>& findings);

// The facts of the sample area the check expands the template for: the description of
// 15 August 2025, an info file of 14 August 2025, 12 files from 3 January 1998 to 15 August
// 2025, with `separator` between the date fields.
SurveyResult SampleFacts(std::string_view separator);

}  // namespace veskar
