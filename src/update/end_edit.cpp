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
  if (text.empty() && rule.mode != EndMode::kRemove) return edit;

  // The text already there: the last `oldLength` bytes before `oldEnd`.
  std::size_t oldEnd = tail.size();
  std::size_t oldLength = 0;
  if (rule.mode != EndMode::kAppend) {
    const auto there = [&](std::string_view part) -> std::size_t {
      if (rule.mode == EndMode::kOnce) return part.ends_with(text) ? text.size() : 0;
      return rule.matcher->SuffixLength(part);
    };
    oldLength = there(tail);
    const std::size_t body = tail.size() - MarksAtEnd(tail);
    if (oldLength == 0 && body < tail.size() && (rule.ownLine || rule.mode != EndMode::kOnce)) {
      oldLength = there(tail.substr(0, body));
      if (oldLength > 0) oldEnd = body;
    }
  }
  const std::string_view before = tail.substr(0, oldEnd - oldLength);
  const std::string_view after = tail.substr(oldEnd);
  if (rule.mode == EndMode::kOnce && oldLength > 0) return edit;
  if (rule.mode == EndMode::kRemove) {
    if (oldLength == 0) return edit;
    edit.changes = true;
    edit.cut = tail.size() - before.size();
    edit.write = after;
    edit.found = tail.substr(before.size(), oldLength);
    return edit;
  }

  // The description without the old text; where the text goes in it: in the old one's place,
  // at the very end, or on a line of its own before the marks. Up to there it is the tail.
  std::string rest(before);
  rest += after;
  std::size_t at = oldLength > 0 ? before.size() : rest.size();
  std::string_view lineEnd;
  if (rule.ownLine) {
    const TextPlacement placement = PlaceOnOwnLine(rest, wholeFile);
    at = rest.size() - placement.beforeEnd;
    lineEnd = placement.lineEnd;
  }
  edit.cut = tail.size() - at;
  edit.write.reserve(lineEnd.size() + text.size() + rest.size() - at);
  edit.write.append(lineEnd).append(text).append(std::string_view(rest).substr(at));
  edit.found = tail.substr(before.size(), oldLength);
  edit.changes = tail.substr(at) != edit.write;
  if (!edit.changes) {
    edit.cut = 0;
    edit.write.clear();
  }
  return edit;
}

}  // namespace veskar
