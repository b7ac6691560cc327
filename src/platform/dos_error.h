// The MS-DOS error numbers veskar reports, named: every failing service returns one of these,
// and the run-time error report shows it. No other file writes an error number as a bare value.
#pragma once

namespace veskar {

// 0 is success.
using DosError = int;

inline constexpr DosError kNoError = 0;

// Numbers the file services of MS-DOS return (and Windows's, which reach the report as they
// are, 1 to 18 and 32 to 88); the others of them are only named in words (run/error_words.cpp).
inline constexpr DosError kInvalidFunction = 1;
inline constexpr DosError kFileNotFound = 2;
inline constexpr DosError kPathNotFound = 3;
inline constexpr DosError kTooManyOpenFiles = 4;
inline constexpr DosError kAccessDenied = 5;
inline constexpr DosError kInvalidHandle = 6;
inline constexpr DosError kNotEnoughMemory = 8;
inline constexpr DosError kInvalidAccess = 12;
inline constexpr DosError kInvalidData = 13;
inline constexpr DosError kInvalidDrive = 15;
inline constexpr DosError kNotSameDevice = 17;
inline constexpr DosError kNoMoreFiles = 18;
// Another program has the file open in a way that excludes this use of it.
inline constexpr DosError kSharingViolation = 32;
inline constexpr DosError kLockViolation = 33;
inline constexpr DosError kNotSupported = 50;
inline constexpr DosError kFileExists = 80;
inline constexpr DosError kInvalidParameter = 87;

// A read at or past the end of the file, and a write that stored fewer bytes than asked.
inline constexpr DosError kReadPastEnd = 100;
inline constexpr DosError kDiskFull = 101;

// Critical errors: 150 plus the critical-error code. The hosts report some by name; the others
// come only from a Windows code in the critical range.
inline constexpr DosError kCriticalErrorBase = 150;
inline constexpr DosError kWriteProtected = 150;
inline constexpr DosError kUnknownUnit = 151;
inline constexpr DosError kDriveNotReady = 152;
inline constexpr DosError kUnknownCommand = 153;
inline constexpr DosError kDataError = 154;
inline constexpr DosError kBadRequestLength = 155;
inline constexpr DosError kSeekError = 156;
inline constexpr DosError kUnknownMedia = 157;
inline constexpr DosError kSectorNotFound = 158;
inline constexpr DosError kOutOfPaper = 159;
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
