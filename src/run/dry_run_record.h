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

}  // namespace veskar
