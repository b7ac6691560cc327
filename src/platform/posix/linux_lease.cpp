// Linux: a write lease (F_SETLEASE) on the description while it is appended to. The kernel gives
// one only while no other open file description has the file open, and then makes every new
// opener wait until it ends. Descriptors that merely name the file (O_PATH) do not count, so the
// run's own hold on the description is no obstacle. Breaking the lease sends SIGIO, which the
// host ignores (TakeBreaks): the lease ends right after the time is put back anyway.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/proc.h"
#include "platform/posix/write_lease.h"

namespace veskar::posix {
namespace {

// Whether nobody has the file open for writing: a read lease is given only then, and only on a
// descriptor open for reading alone. `fd` (open for writing) is closed on the way, since it would
// count itself, and the file opened anew with `flags`; -1 in `fd` where that fails.
bool NoOtherWriter(int& fd, int flags) {
  const int reader = ReopenThroughProc(fd, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  close(fd);
  fd = -1;
  if (reader < 0) return false;
  const bool alone = fcntl(reader, F_SETLEASE, F_RDLCK) == 0;
  if (alone) {
    fcntl(reader, F_SETLEASE, F_UNLCK);
    fd = ReopenThroughProc(reader, flags);
  }
  close(reader);
  return alone && fd >= 0;
}

}  // namespace

Exclusion TakeWriteLease(int& fd, int flags) {
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return Exclusion::kLeased;
  // Not a lease of ours to have (another owner's file) or none on this file system: as before.
  if (errno != EAGAIN) return Exclusion::kNone;
  // Somebody has it open. A reader (one holding a lock on it, say) does no harm, and must not
  // keep the text out; a writer would write over it.
  return NoOtherWriter(fd, flags) ? Exclusion::kNone : Exclusion::kBusy;
}

void EndWriteLease(int fd) {
  fcntl(fd, F_SETLEASE, F_UNLCK);
}

}  // namespace veskar::posix
