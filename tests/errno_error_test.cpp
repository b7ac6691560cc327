/*
 * Checks how a system errno, together with the kind of file operation, becomes a DOS error number.
 * A table pins exact results first, then a sweep over a range of codes checks only the bounds. The
 * operation matters because one errno can give several numbers: EIO is 160 on a write, 161 on a
 * read and 162 otherwise.
 */
#include "platform/errno_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace veskar {
namespace {

struct ErrorCase {
  int code;
  // Printed when a row fails, because errno values differ between systems.
  const char* name;
  FileOp op;
  DosError dos;
};

TEST(ErrnoError, MapsToTheMsDosNumbers) {
  const ErrorCase cases[] = {
      {0, "0", FileOp::kWrite, 0},  // no error
      {ENOENT, "ENOENT", FileOp::kRead, 2},
      {ENOTDIR, "ENOTDIR", FileOp::kRead, 3},
      {EMFILE, "EMFILE", FileOp::kRead, 4},
      {ENFILE, "ENFILE", FileOp::kOther, 4},
      {EACCES, "EACCES", FileOp::kWrite, 5},
      {EPERM, "EPERM", FileOp::kWrite, 5},
      {ELOOP, "ELOOP", FileOp::kRead, 5},  // a link not followed
      {EISDIR, "EISDIR", FileOp::kRead, 5},
      {EBADF, "EBADF", FileOp::kOther, 6},
      {EROFS, "EROFS", FileOp::kWrite, 150},  // write-protected disk
      {ENXIO, "ENXIO", FileOp::kRead, 152},   // drive not ready
      {ENODEV, "ENODEV", FileOp::kRead, 152},
#ifdef ENOMEDIUM
      {ENOMEDIUM, "ENOMEDIUM", FileOp::kRead, 152},
#endif
      {EIO, "EIO", FileOp::kWrite, 160},  // write fault
      {EIO, "EIO", FileOp::kRead, 161},   // read fault
      {EIO, "EIO", FileOp::kOther, 162},
      {ENOSPC, "ENOSPC", FileOp::kWrite, 101},  // disk full is 101 on a write only
      {ENOSPC, "ENOSPC", FileOp::kOther, 162},
      {EFBIG, "EFBIG", FileOp::kWrite, 101},
      {EFBIG, "EFBIG", FileOp::kRead, 162},
#ifdef EDQUOT
      {EDQUOT, "EDQUOT", FileOp::kWrite, 101},
      {EDQUOT, "EDQUOT", FileOp::kOther, 162},
#endif
      // Everything else is a general failure.
      {EINVAL, "EINVAL", FileOp::kRead, 162},
      {EINTR, "EINTR", FileOp::kWrite, 162},
      {EAGAIN, "EAGAIN", FileOp::kWrite, 162},
      {ENAMETOOLONG, "ENAMETOOLONG", FileOp::kRead, 162},
      {EEXIST, "EEXIST", FileOp::kOther, 162},
      {-1, "-1", FileOp::kRead, 162},
  };
  for (const ErrorCase& c : cases) {
    // EXPECT lets the loop go on, so one run reports every wrong row.
    EXPECT_EQ(DosErrorFromErrno(c.code, c.op), c.dos) << c.name;
  }
}

TEST(ErrnoError, EveryFaultFitsTheThreeDigitReportAndTheExitCode) {
  // Starts at 1 because 0 means no error and maps to 0, which the lower bound rejects.
  for (int code = 1; code < 4096; ++code) {
    for (FileOp op : {FileOp::kRead, FileOp::kWrite, FileOp::kOther}) {
      const DosError dos = DosErrorFromErrno(code, op);
      // ASSERT ends the sweep at the first bad code; 4095 codes times 3 operations could otherwise
      // repeat one fault 12285 times.
      ASSERT_GE(dos, 1) << code;
      ASSERT_LE(dos, 162) << code;
      // 100 only ever comes from the template's end, never from the system.
      ASSERT_NE(dos, kReadPastEnd) << code;
    }
  }
}

}  // namespace
}  // namespace veskar
