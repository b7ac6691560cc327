// A POSIX system whose file system types are not known here: every file is flushed.
#include "platform/posix/file_system.h"

namespace veskar::posix {

bool ReportsWriteErrorsLate(int) {
  return true;
}

}  // namespace veskar::posix
