#include "update/own_line.h"

namespace veskar {

TextPlacement PlaceOnOwnLine(std::string_view tail, bool wholeFile) {
  TextPlacement placement;
  std::size_t end = tail.size();
  while (end > 0 && tail[end - 1] == kEndOfFileMark) --end;
  placement.beforeEnd = tail.size() - end;
  const std::string_view body = tail.substr(0, end);
  if (body.empty()) {
    // Marks all the way back: at the file's start no line end is wanted; where the tail was all
    // marks, what lies before them is not known, and a blank line is better than a glued one.
    if (!wholeFile) placement.lineEnd = "\r\n";
    return placement;
  }
  if (body.back() == '\n') return placement;
  if (body.back() == '\r') {
    placement.lineEnd = "\n";
    return placement;
  }
  // An LF first in a tail that is not the whole file may have its CR just before the tail.
  const std::size_t lf = body.rfind('\n');
  const bool lfAlone = lf != std::string_view::npos && (lf > 0 ? body[lf - 1] != '\r' : wholeFile);
  placement.lineEnd = lfAlone ? "\n" : "\r\n";
  return placement;
}

}  // namespace veskar
