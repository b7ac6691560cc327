// What an entry of a Windows directory listing is to the survey, told from the attributes and
// the reparse tag the listing gives. Plain numbers, so every build can test the table.
#pragma once

#include <cstdint>

namespace veskar::windows {

enum class EntryKind {
  // A file the MS-DOS search with mask 0x20 yields: neither a directory nor hidden, system or a
  // device. Read-only and archive-marked files are ordinary, and so are files whose data a
  // filter keeps elsewhere (deduplicated, compressed, offline or cloud files).
  kOrdinary,
  // A name that stands for another file (a symbolic link): looked through only where the link
  // rule allows.
  kLink,
  // Anything else: a directory (a junction among them), a hidden or system file, a device, or a
  // special file of the Linux subsystem (a FIFO, a device or a socket).
  kLeftOut,
};

// `reparseTag` counts only when `attributes` has FILE_ATTRIBUTE_REPARSE_POINT.
EntryKind KindOfEntry(std::uint32_t attributes, std::uint32_t reparseTag);

}  // namespace veskar::windows
