// UTF-8 as templates and date separators use it: where a character begins and how long it is.
#pragma once

#include <cstddef>
#include <string_view>

namespace veskar {

// How many bytes the UTF-8 character that `text` begins with takes (1 to 4), judged from the
// bytes there are: 0 when they cannot begin a character (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF). `text` may hold fewer bytes than the character needs.
std::size_t Utf8SequenceLength(std::string_view text);

// The length of the whole UTF-8 character `text` begins with, or 0 when it begins none.
std::size_t Utf8CharacterLength(std::string_view text);

}  // namespace veskar
