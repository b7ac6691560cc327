// A POSIX system whose file system types are not known here: every file is flushed, and no
// lease is trusted.
#include "platform/posix/file_system.h"

namespace veskar::posix {

bool ReportsWriteErrorsLate(int) {
  return true;
}

bool LeasesSeeEveryOpen(int) {
  return false;
}

}  // namespace veskar::posix
