// A look at one entry of a held directory, through the directory's handle and never by a path:
// the entry opened for its attributes only, as itself or through the link it is; which file it
// is; and the search's hold on it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"
#include "platform/windows/win32.h"

namespace veskar::windows {

enum class Through { kItself, kLink };

// Opens the entry `name` of the directory `dir` for `access`, which grants no data. As itself, a
// link or any other reparse point is opened as what it is; through the link, as what it leads
// to. A directory is refused (5). Null, with `error` set, when it does not open.
HANDLE LookAt(HANDLE dir, std::wstring& name, ACCESS_MASK access, Through through, DosError& error);

// Which kind of file ID a directory's listing gives: 128-bit where the system lists them
// (FileIdExtdDirectoryInfo; ReFS needs them, as its 64-bit IDs need not be unique), 64-bit
// elsewhere (FileIdBothDirectoryInfo: older systems, and wine). A file is checked against the
// listing in the same kind.
enum class IdKind { k128, k64 };

FileIdentity IdentityOf(std::uint64_t volume, const FILE_ID_128& id);
FileIdentity IdentityOf(std::uint64_t volume, const LARGE_INTEGER& id);

// Which file `handle` is, in `kind`; `info` gets what GetFileInformationByHandle tells.
bool IdentityOfOpen(HANDLE handle, IdKind kind, FileIdentity& identity,
                    BY_HANDLE_FILE_INFORMATION& info);

// The search's hold on an entry: the handle of its look, closed when the hold goes. While it is
// open the file cannot be freed, nor its name given to another (wine), nor, once removed, be
// opened again (Windows), so whatever is opened through it is the file the search dated.
class HeldLook final : public HeldEntry {
 public:
  explicit HeldLook(HANDLE handle) : handle_(handle) {}
  ~HeldLook() override { CloseHandle(handle_); }
  HeldLook(const HeldLook&) = delete;
  HeldLook& operator=(const HeldLook&) = delete;

  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace veskar::windows
