// The append's open of the description: through the search's look at it, for this run alone to
// write until it closes the file.
#pragma once

#include <memory>
#include <string_view>

#include "platform/host.h"
#include "platform/windows/entry_look.h"
#include "platform/windows/win32.h"

namespace veskar::windows {

// Opens for appending the file the search of the directory `dir` found as `name` with
// `identity` (`kind`: the kind of file ID the search used), through `heldLook`, the search's
// look at it, or where it kept none through a look by the name now. The entry must still name
// that file, a plain writable one of one name: anything else is kAccessDenied, no entry of the
// name kFileNotFound. Others may read the file meanwhile, but none may write, rename or remove
// it until it is closed; one that has it open for writing already (or that lets nobody write)
// makes it kSharingViolation. `onNetwork`: the file's write errors may show only when its data
// is flushed.
//
// `access` other than kAppend: for --once the same handle also reads the file's end; for a run
// that writes nothing it is opened to read alone, and nobody is kept out.
std::unique_ptr<OpenFile> OpenDescription(HANDLE dir, std::string_view name,
                                          const FileIdentity& identity, HANDLE heldLook,
                                          IdKind kind, DescriptionAccess access, bool onNetwork,
                                          DosError& error);

}  // namespace veskar::windows
