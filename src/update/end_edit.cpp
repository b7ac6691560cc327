#include "update/end_edit.h"

#include "update/own_line.h"

namespace veskar {
namespace {

// The number of end-of-file marks `bytes` ends with.
std::size_t MarksAtEnd(std::string_view bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == kEndOfFileMark) --end;
  return bytes.size() - end;
}

}  // namespace

EndEdit PlanEndEdit(std::string_view tail, bool wholeFile, std::string_view text,
                    const EndRule& rule) {
  EndEdit edit;
  if (text.empty()) return edit;
  if (rule.mode == EndMode::kOnce) {
    if (tail.ends_with(text)) return edit;
    if (rule.ownLine && tail.substr(0, tail.size() - MarksAtEnd(tail)).ends_with(text)) {
      return edit;
    }
  }
  // Where the text goes: at the very end, or on a line of its own before the marks.
  std::size_t at = tail.size();
  std::string_view lineEnd;
  if (rule.ownLine) {
    const TextPlacement placement = PlaceOnOwnLine(tail, wholeFile);
    at -= placement.beforeEnd;
    lineEnd = placement.lineEnd;
  }
  edit.changes = true;
  edit.cut = tail.size() - at;
  edit.write.reserve(lineEnd.size() + text.size() + edit.cut);
  edit.write.append(lineEnd).append(text).append(tail.substr(at));
  return edit;
}

}  // namespace veskar
