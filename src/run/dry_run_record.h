// What a dry run shows on standard output for an area that would get the text.
#pragma once

#include <string>
#include <string_view>

namespace veskar {

// The length in bytes of the description's path and of the text, in decimal, a blank between
// them and after them, the path, a line end, the text exactly as it would be appended, and a line
// end: "27 70 /srv/files/util/FILE_ID.DIZ\n" and the 70 bytes, then "\n". The lengths make the
// record readable whatever bytes the path and the text hold (line ends, blanks, any byte).
std::string DryRunRecord(std::string_view descPath, std::string_view text,
                         std::string_view lineEnd);

// The record as a terminal shows it to a person, so that no byte of a name (nor of the template)
// can move the cursor, erase a line or set the terminal's modes: the same layout, with the path in
// its shown form (ShownPath: escaped, cut to its end past kShownPathLimit) and the text in its
// shown form (EscapedLines: its line ends and tabs as they are), the lengths those of what is
// shown.
std::string ShownDryRunRecord(std::string_view descPath, std::string_view text,
                              std::string_view lineEnd);

}  // namespace veskar
