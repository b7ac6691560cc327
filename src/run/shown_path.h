// How a path or a name is written into a line for a terminal or a log. The names come from
// whoever made the directories, strangers uploading included, so their bytes never reach the
// output raw: a name cannot end a line, move the cursor, erase a line or set a terminal's mode.
//
// The shown form, as `ls --quoting-style=escape` and Git's quoted paths write it:
// - the C0 controls and DEL: \a \b \t \n \v \f \r \e for 0x07-0x0D and 0x1B, \xHH (two
//   lower-case hex digits) for each of the others, so 0x00 is \x00 and 0x7F is \x7f;
// - the C1 controls, U+0080 to U+009F: a raw byte 0x80-0x9F as \xHH, and a UTF-8-encoded one
//   as its two bytes, so U+009B is \xc2\x9b;
// - every byte that is no part of well-formed UTF-8 (a stray continuation byte, a sequence cut
//   short, an overlong form, a surrogate, a code point past U+10FFFF): \xHH, one byte at a time;
// - everything else, all other well-formed UTF-8 characters included, as it is.
// A backslash is left as it is: it is the Windows path separator, and escaping it would garble
// every Windows path. An escape therefore cannot be told from the same characters in a name, but
// no name can make a control byte or a line end appear. For names without a backslash the form is
// one-to-one: undoing the escapes gives the name's bytes back.
//
// A shown path longer than its limit keeps its end, the part that names the area, and "..." in
// front marks the cut, made between whole characters of the shown form (never inside an escape
// or a UTF-8 character), so a line stays short whatever the depth of the directory it names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veskar {

// What a shown path's length is counted in: bytes (for a line of a log), or characters (for
// the columns of a terminal: one for each UTF-8 character, one for each byte of an escape).
enum class LengthUnit { kByte, kCharacter };

// The longest path a line shows whole, in bytes.
inline constexpr std::size_t kShownPathLimit = 4096;

// What stands in front of a path cut to its limit.
inline constexpr std::string_view kCutMark = "...";

// The shown form of `bytes`, whole.
std::string EscapedText(std::string_view bytes);

// The shown form of a text of lines, whole (a template's text, which may hold any byte): as
// EscapedText, except that a tab, a line feed and a carriage return right before a line feed stay
// as they are, so that its lines show as lines and its tabs as tabs; a carriage return alone, which
// would write the line over, is \r.
std::string EscapedLines(std::string_view bytes);

// The shown form of `bytes`, at most `limit` long (counted in `unit`), its mark included: whole
// when it fits; else the mark and as much of its end as fits beside it (only the mark when not
// even the last character does, nothing when not even the mark does). The work is bounded by the
// limit, not by the length of `bytes`.
std::string ShownPath(std::string_view bytes, std::size_t limit = kShownPathLimit,
                      LengthUnit unit = LengthUnit::kByte);

}  // namespace veskar
