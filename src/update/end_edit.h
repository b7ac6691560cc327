// What a run does at a description's end when an option has it look there first: where the
// text goes, which of the last bytes give way to it, and whether anything changes at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "update/stamp_match.h"

namespace veskar {

// How many of a description's last bytes such a run reads: a text (255 bytes), the line end
// before it (kOwnLineTailLength), and end-of-file marks after it, with room to spare.
inline constexpr std::size_t kEndTailLength = 1024;

// What the run does when the text may be there already.
enum class EndMode {
  kAppend,  // the text is added whatever the description ends with
  kOnce,    // nothing where the description ends with the text
  // A text the template could have made at the end gives way to this run's (or, where there is
  // none, the text is added as by kAppend)...
  kReplace,
  // ...or is cut off, and nothing is added.
  kRemove,
};

struct EndRule {
  EndMode mode = EndMode::kAppend;
  // The text starts on a line of its own, and goes before trailing end-of-file marks.
  bool ownLine = false;
  // For kReplace and kRemove: what the template could have made.
  const StampMatcher* matcher = nullptr;
};

// The description's last `cut` bytes give way to `write`. With `changes` false, nothing is to
// be done: not a byte written, the time not touched.
struct EndEdit {
  bool changes = false;
  std::size_t cut = 0;
  std::string write;
  // The text found there that gives way (kReplace) or is cut off (kRemove); empty when none.
  std::string found;
};

// The edit for a description whose last bytes are `tail` (`wholeFile`: they are all of it),
// given this run's `text`. The text already there is looked for at the very end and, with
// ownLine (where such a run puts it) or for kReplace and kRemove, before the end-of-file marks
// too, which stay after what takes its place. With ownLine, what replaces a text goes where the
// description without it would take a new one. A replace that would write the bytes already
// there changes nothing, and so does a remove with no text to cut. An empty text adds nothing,
// not even a line end.
EndEdit PlanEndEdit(std::string_view tail, bool wholeFile, std::string_view text,
                    const EndRule& rule);

}  // namespace veskar
