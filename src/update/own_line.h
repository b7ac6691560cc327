// Where a text goes so that it starts on a line of its own: after the description's last line
// end (supplying one when the description lacks it) and before an end-of-file mark.
#pragma once

#include <cstddef>
#include <string_view>

namespace veskar {

inline constexpr char kEndOfFileMark = '\x1a';  // ^Z: DOS readers show nothing after it

// How many of a description's last bytes the placement looks at: enough to find the line end
// the description uses.
inline constexpr std::size_t kOwnLineTailLength = 256;

struct TextPlacement {
  // The text goes this many bytes before the description's end: its trailing end-of-file
  // marks stay after it, last.
  std::size_t beforeEnd = 0;
  // Written just before the text: the line end the description lacks, or nothing (a literal).
  std::string_view lineEnd;
};

// From the description's last bytes (`wholeFile`: they are all of it), with its trailing
// end-of-file marks set aside. A description that ends in LF needs nothing; one that ends in a
// CR gets the LF that completes it; any other gets its own line end, the last one in `tail`
// (CR LF or LF alone; CR LF when it has none; a CR without an LF moves no line on a DOS
// screen, so it is none). An empty description, or one of end-of-file marks only, needs none.
TextPlacement PlaceOnOwnLine(std::string_view tail, bool wholeFile);

}  // namespace veskar
