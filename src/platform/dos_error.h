// The MS-DOS error numbers veskar reports, named: every failing service returns one of these,
// and the run-time error report shows it. No other file writes an error number as a bare value.
#pragma once

namespace veskar {

// 0 is success.
using DosError = int;

inline constexpr DosError kNoError = 0;

// Numbers the file services of MS-DOS return.
inline constexpr DosError kFileNotFound = 2;
inline constexpr DosError kPathNotFound = 3;
inline constexpr DosError kTooManyOpenFiles = 4;
inline constexpr DosError kAccessDenied = 5;
inline constexpr DosError kInvalidHandle = 6;
// Another program has the file open in a way that excludes this use of it.
inline constexpr DosError kSharingViolation = 32;

// A read at or past the end of the file, and a write that stored fewer bytes than asked.
inline constexpr DosError kReadPastEnd = 100;
inline constexpr DosError kDiskFull = 101;

// Critical errors: 150 plus the critical-error code. Those the hosts report by name; the others
// (151, 153 to 156, 158, 159) come only from a Windows code in the critical range.
inline constexpr DosError kCriticalErrorBase = 150;
inline constexpr DosError kWriteProtected = 150;
inline constexpr DosError kDriveNotReady = 152;
inline constexpr DosError kUnknownMedia = 157;
inline constexpr DosError kWriteFault = 160;
inline constexpr DosError kReadFault = 161;
inline constexpr DosError kGeneralFailure = 162;

// What a failing call was doing: a full disk is 101 on a write only (elsewhere a general
// failure), an I/O fault a write or a read fault.
enum class FileOp { kRead, kWrite, kOther };

// The error for a full disk or an I/O fault during `op`.
constexpr DosError DiskFullDuring(FileOp op) {
  return op == FileOp::kWrite ? kDiskFull : kGeneralFailure;
}
constexpr DosError DeviceFaultDuring(FileOp op) {
  return op == FileOp::kWrite ? kWriteFault : op == FileOp::kRead ? kReadFault : kGeneralFailure;
}

}  // namespace veskar
