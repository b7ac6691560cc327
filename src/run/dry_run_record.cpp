/*
 * Builds one area's record as a single string, lengths first.
 */
#include "run/dry_run_record.h"

#include "run/shown_path.h"

namespace veskar {

std::string DryRunRecord(std::string_view descPath, std::string_view text,
                         std::string_view lineEnd) {
  std::string record = std::to_string(descPath.size()) + " " + std::to_string(text.size()) + " ";
  record += descPath;
  record += lineEnd;
  record += text;
  record += lineEnd;
  return record;
}

std::string ShownDryRunRecord(std::string_view descPath, std::string_view text,
                              std::string_view lineEnd) {
  // Escaping comes before DryRunRecord counts, so the lengths fit the escaped bytes; temporaries
  // made here live until the record has copied them.
  return DryRunRecord(ShownPath(descPath), EscapedLines(text), lineEnd);
}

}  // namespace veskar
