/*
 * Sorts errno values through one switch into errors that carry no cause, so ErrorWords gives the
 * number's own words.
 */
#include "platform/errno_error.h"

#include <cerrno>

namespace veskar {

DosError DosErrorFromErrno(int e, FileOp op) {
  switch (e) {
    case 0:
      return kNoError;
    // A missing directory on the way gives ENOENT too, hence 2, not 3.
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case ELOOP:
    case EISDIR:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case EROFS:
      return kWriteProtected;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return kDriveNotReady;
    case EIO:
      return DeviceFaultDuring(op);
    // EFBIG, a file past its size limit, counts as a full disk: 101 for kWrite, otherwise 162.
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return DiskFullDuring(op);
    default:
      return kGeneralFailure;
  }
}

}  // namespace veskar
