// A POSIX system without Linux's leases: nobody is kept out of the description.
#include "platform/posix/write_lease.h"

namespace veskar::posix {

Exclusion TakeWriteLease(int&, int) {
  return Exclusion::kNone;
}

void EndWriteLease(int) {}

}  // namespace veskar::posix
