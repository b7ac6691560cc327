#include "platform/windows/win32_error.h"

#include <gtest/gtest.h>

namespace veskar {
namespace {

struct ErrorCase {
  std::uint32_t code;
  FileOp op;
  DosError dos;
};

TEST(Win32Error, MapsToTheMsDosNumbers) {
  const ErrorCase cases[] = {
      {2, FileOp::kRead, 2},        // file not found
      {3, FileOp::kRead, 3},        // path not found
      {4, FileOp::kOther, 4},       // too many open files
      {5, FileOp::kWrite, 5},       // access denied
      {6, FileOp::kOther, 6},       // invalid handle
      {18, FileOp::kRead, 18},      // the last number below the critical errors
      {19, FileOp::kWrite, 150},    // write-protected disk
      {21, FileOp::kRead, 152},     // drive not ready
      {23, FileOp::kRead, 154},     // data error (CRC)
      {29, FileOp::kWrite, 160},    // write fault
      {30, FileOp::kRead, 161},     // read fault
      {31, FileOp::kOther, 162},    // general failure
      {32, FileOp::kWrite, 32},     // sharing violation: MS-DOS's own number
      {33, FileOp::kWrite, 33},     // lock violation: another program has the bytes locked
      {88, FileOp::kWrite, 88},     // the last MS-DOS number
      {39, FileOp::kWrite, 101},    // handle disk full
      {112, FileOp::kWrite, 101},   // disk full
      {112, FileOp::kOther, 162},   // disk full is 101 on a write only
      {1295, FileOp::kWrite, 101},  // quota
      {123, FileOp::kRead, 3},      // invalid name
      {206, FileOp::kRead, 3},      // name too long
      {267, FileOp::kRead, 3},      // not a directory
      {1921, FileOp::kWrite, 5},    // a loop of links
      {1112, FileOp::kRead, 152},   // no medium
      {1117, FileOp::kWrite, 160},  // device I/O fault
      {1117, FileOp::kRead, 161},
      {0, FileOp::kRead, 162},    // a failure that names no error
      {100, FileOp::kRead, 162},  // Windows numbers that would pass for run-time errors
      {101, FileOp::kWrite, 162},
      {150, FileOp::kWrite, 162},
      {161, FileOp::kRead, 3},
      {255, FileOp::kOther, 162},
      {1450, FileOp::kWrite, 162},  // above 255: would not survive an 8-bit exit code
      {0xFFFFFFFFu, FileOp::kOther, 162},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(DosErrorFromWin32(c.code, c.op), c.dos) << "code " << c.code;
  }
}

TEST(Win32Error, EveryNumberFitsTheThreeDigitReportAndTheExitCode) {
  for (std::uint32_t code = 0; code < 20000; ++code) {
    for (FileOp op : {FileOp::kRead, FileOp::kWrite, FileOp::kOther}) {
      const DosError dos = DosErrorFromWin32(code, op);
      ASSERT_GE(dos, 1) << code;
      ASSERT_LE(dos, 162) << code;
      // 100 only ever comes from the template's end, never from Windows.
      ASSERT_NE(dos, kReadPastEnd) << code;
    }
  }
}

}  // namespace
}  // namespace veskar
