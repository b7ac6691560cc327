// Linux: the file system's type from statfs.
#include <sys/vfs.h>

#include "platform/posix/file_system.h"

namespace veskar::posix {

namespace {

// Network file systems and FUSE, by the type statfs gives them.
bool IsNetworkOrFuse(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x6B414653:  // AFS
    case 0x5346414F:  // OpenAFS
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
    case 0x0BD00BD0:  // Lustre
    case 0x47504653:  // GPFS
    case 0x01161970:  // GFS2
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ReportsWriteErrorsLate(int fd) {
  struct statfs fs {};
  return fstatfs(fd, &fs) != 0 || IsNetworkOrFuse(fs);  // unknown: flushing is the safe side
}

bool LeasesSeeEveryOpen(int fd) {
  struct statfs fs {};
  return fstatfs(fd, &fs) == 0 && !IsNetworkOrFuse(fs);
}

}  // namespace veskar::posix
