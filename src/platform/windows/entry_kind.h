// Plain numbers, built on every host so the tests run everywhere: what an entry of a Windows
// directory listing is to the survey and the walk, told from the attributes and the reparse tag
// the listing gives.
#pragma once

#include <cstdint>

namespace veskar::windows {

enum class EntryKind {
  // A file the MS-DOS search with mask 0x20 yields: neither a directory nor hidden, system or a
  // device. Read-only and archive-marked files are ordinary, and so are files whose data a
  // filter keeps elsewhere (deduplicated, compressed, offline or cloud files).
  kOrdinary,
  // A name that stands for another file (a symbolic link): followed only where the link
  // rule allows.
  kLink,
  // A directory a walk may go into: no reparse point (no junction, mount point or link), neither
  // hidden nor system. The walk also passes over names that begin with '.'.
  kDirectory,
  // Anything else: a directory that is a reparse point, hidden or system, a hidden or system
  // file, a device, or a special file of the Linux subsystem (a FIFO, a device or a socket).
  kLeftOut,
};

// `reparseTag` counts only when `attributes` has FILE_ATTRIBUTE_REPARSE_POINT.
EntryKind KindOfEntry(std::uint32_t attributes, std::uint32_t reparseTag);

}  // namespace veskar::windows
