// The MS-DOS error numbers veskar reports, named, with their words: every failing service
// returns one of these, the run-time error report shows its number and the lines on standard
// error its words. No other file writes an error number as a bare value or names one in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veskar {

// The causes a failure can name besides its number, one row each: its name, the error number
// it is reported with, and its words. A service that knows why it refuses (a read-only file, a
// hard link, another program writing it) fails with the error of its cause: the report shows
// the number, the lines on standard error the cause's words. A new cause is a new row.
#define VESKAR_ERROR_CAUSES(ROW)                                                              \
  ROW(kReadOnlyFile, kAccessDenied, "read-only")                                              \
  ROW(kHardLinkedFile, kAccessDenied, "a hard link: the file has more than one name")         \
  ROW(kSymbolicLinkFile, kAccessDenied, "a symbolic link")                                    \
  ROW(kReparsePointFile, kAccessDenied, "a symbolic link or another reparse point")           \
  ROW(kDirectoryFile, kAccessDenied, "a directory, not a regular file")                       \
  ROW(kFifoFile, kAccessDenied, "a FIFO, not a regular file")                                 \
  ROW(kDeviceFile, kAccessDenied, "a device, not a regular file")                             \
  ROW(kIrregularFile, kAccessDenied, "not a regular file")                                    \
  ROW(kReplacedFile, kAccessDenied, "another file by now, not the one the listing found")     \
  ROW(kRemovedFile, kAccessDenied, "being removed")                                           \
  ROW(kNoPermission, kAccessDenied, "its permissions keep this user out")                     \
  ROW(kChangeableName, kAccessDenied,                                                         \
      "others may change what its name leads to, and without /proc it is not opened by name") \
  ROW(kNotTheOwner, kAccessDenied, "not the file's owner, so its date cannot be put back")    \
  ROW(kDateLocked, kAccessDenied, "append-only or immutable, so its date cannot be put back") \
  ROW(kBeingWritten, kSharingViolation, "another program is writing it")                      \
  ROW(kLeaseKept, kSharingViolation, "another program holds a lease on it")                   \
  ROW(kKeptFromWriting, kSharingViolation,                                                    \
      "another program has it open for writing, or lets no other program write it")

#define VESKAR_ERROR_CAUSE_NAME(name, number, words) name,
enum class ErrorCause : std::uint8_t { kNone, VESKAR_ERROR_CAUSES(VESKAR_ERROR_CAUSE_NAME) };
#undef VESKAR_ERROR_CAUSE_NAME

// An error number (0 is success), and the cause where the service that failed could tell it.
// It converts to its number, and only the number takes part in a comparison, a switch, an exit
// code or the report's digits: a read-only file's error is kAccessDenied as `error ==
// kAccessDenied` asks, whatever its cause. Only cause() and ErrorWords tell the causes apart.
class DosError {
 public:
  constexpr DosError(int number = 0) : number_(number) {}  // NOLINT: a number is an error
  // For the rows of the causes only: `number` is the one the row of `cause` names.
  constexpr DosError(int number, ErrorCause cause) : number_(number), cause_(cause) {}

  constexpr operator int() const { return number_; }  // NOLINT: compares as its number
  constexpr int number() const { return number_; }
  constexpr ErrorCause cause() const { return cause_; }

 private:
  int number_;
  ErrorCause cause_ = ErrorCause::kNone;
};

inline constexpr DosError kNoError = 0;

// Every error number veskar knows, one row each: its name, its number and its words. A new
// number is a new row; nothing else lists them.
//
// 1 to 18 and 32 to 88: numbers the file services of MS-DOS return (and Windows's, which reach
// the report as they are). 32: another program has the file open in a way that excludes this
// use of it. 100 and 101: a read at or past the end of the file, and a write that stored fewer
// bytes than asked. 150 to 162: the critical errors, 150 plus the critical-error code; the hosts
// report some by name, the others come only from a Windows code in the critical range.
#define VESKAR_DOS_ERRORS(ROW)                                \
  ROW(kInvalidFunction, 1, "invalid function")                \
  ROW(kFileNotFound, 2, "file not found")                     \
  ROW(kPathNotFound, 3, "path not found")                     \
  ROW(kTooManyOpenFiles, 4, "too many open files")            \
  ROW(kAccessDenied, 5, "access denied")                      \
  ROW(kInvalidHandle, 6, "invalid handle")                    \
  ROW(kNotEnoughMemory, 8, "not enough memory")               \
  ROW(kInvalidAccess, 12, "invalid access code")              \
  ROW(kInvalidData, 13, "invalid data")                       \
  ROW(kInvalidDrive, 15, "invalid drive")                     \
  ROW(kNotSameDevice, 17, "not the same device")              \
  ROW(kNoMoreFiles, 18, "no more files")                      \
  ROW(kSharingViolation, 32, "sharing violation")             \
  ROW(kLockViolation, 33, "lock violation")                   \
  ROW(kNotSupported, 50, "not supported")                     \
  ROW(kFileExists, 80, "file exists")                         \
  ROW(kInvalidParameter, 87, "invalid parameter")             \
  ROW(kReadPastEnd, 100, "read past the end")                 \
  ROW(kDiskFull, 101, "disk full")                            \
  ROW(kWriteProtected, 150, "write-protected")                \
  ROW(kUnknownUnit, 151, "unknown unit")                      \
  ROW(kDriveNotReady, 152, "drive not ready")                 \
  ROW(kUnknownCommand, 153, "unknown command")                \
  ROW(kDataError, 154, "data error")                          \
  ROW(kBadRequestLength, 155, "bad request structure length") \
  ROW(kSeekError, 156, "seek error")                          \
  ROW(kUnknownMedia, 157, "unknown media type")               \
  ROW(kSectorNotFound, 158, "sector not found")               \
  ROW(kOutOfPaper, 159, "printer out of paper")               \
  ROW(kWriteFault, 160, "write fault")                        \
  ROW(kReadFault, 161, "read fault")                          \
  ROW(kGeneralFailure, 162, "general failure")

#define VESKAR_DOS_ERROR_CONSTANT(name, number, words) inline constexpr DosError name = number;
VESKAR_DOS_ERRORS(VESKAR_DOS_ERROR_CONSTANT)
#undef VESKAR_DOS_ERROR_CONSTANT

#define VESKAR_ERROR_CAUSE_CONSTANT(name, number, words) \
  inline constexpr DosError name{number, ErrorCause::name};
VESKAR_ERROR_CAUSES(VESKAR_ERROR_CAUSE_CONSTANT)
#undef VESKAR_ERROR_CAUSE_CONSTANT

inline constexpr DosError kCriticalErrorBase = kWriteProtected;

struct DosErrorRow {
  DosError number;
  std::string_view name;
  std::string_view words;
};

#define VESKAR_DOS_ERROR_ROW(name, number, words) DosErrorRow{name, #name, words},
inline constexpr DosErrorRow kDosErrors[] = {VESKAR_DOS_ERRORS(VESKAR_DOS_ERROR_ROW)};
// In the order of ErrorCause, kNone left out: a cause's row is kErrorCauses[cause - 1].
inline constexpr DosErrorRow kErrorCauses[] = {VESKAR_ERROR_CAUSES(VESKAR_DOS_ERROR_ROW)};
#undef VESKAR_DOS_ERROR_ROW
#undef VESKAR_DOS_ERRORS
#undef VESKAR_ERROR_CAUSES

// The words of the cause where the error has one ("read-only"), else of its number: "access
// denied" for 5, "disk full" for 101; "general failure" for a number of no known meaning.
constexpr std::string_view ErrorWords(DosError error) {
  if (error.cause() != ErrorCause::kNone) {
    return kErrorCauses[static_cast<std::size_t>(error.cause()) - 1].words;
  }
  for (const DosErrorRow& row : kDosErrors) {
    if (row.number == error) return row.words;
  }
  return ErrorWords(kGeneralFailure);
}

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
