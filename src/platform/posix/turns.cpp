/*
 * Polls flock without blocking, sleeping a millisecond between tries, at most 5000 times.
 */
#include "platform/posix/turns.h"

#include <sys/file.h>
#include <time.h>

#include <cerrno>

namespace veskar::posix {

void LockBriefly(int fd, int operation) {
  constexpr long kPatienceMs = 5000;
  for (long waited = 0; flock(fd, operation | LOCK_NB) != 0 && waited < kPatienceMs; ++waited) {
    // Other errors would not pass with waiting, so they end it at once.
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    const struct timespec ms { 0, 1000000L };
    nanosleep(&ms, nullptr);
  }
}

}  // namespace veskar::posix
