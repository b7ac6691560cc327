/*
 * Finds the fixed English words for an error number by a linear search of one constant table. The
 * views returned point at string literals, so they stay valid for the whole program and need no
 * copy.
 */
#include "run/error_words.h"

namespace veskar {
namespace {

struct Words {
  DosError error;
  std::string_view words;
};

// MS-DOS's own numbers (which Windows keeps), the two of the run-time library and the critical
// errors.
constexpr Words kWords[] = {
    {kInvalidFunction, "invalid function"},
    {kFileNotFound, "file not found"},
    {kPathNotFound, "path not found"},
    {kTooManyOpenFiles, "too many open files"},
    {kAccessDenied, "access denied"},
    {kInvalidHandle, "invalid handle"},
    {kNotEnoughMemory, "not enough memory"},
    {kInvalidAccess, "invalid access code"},
    {kInvalidData, "invalid data"},
    {kInvalidDrive, "invalid drive"},
    {kNotSameDevice, "not the same device"},
    {kNoMoreFiles, "no more files"},
    {kSharingViolation, "sharing violation"},
    {kLockViolation, "lock violation"},
    {kNotSupported, "not supported"},
    {kFileExists, "file exists"},
    {kInvalidParameter, "invalid parameter"},
    {kReadPastEnd, "read past the end"},
    {kDiskFull, "disk full"},
    {kWriteProtected, "write-protected"},
    {kUnknownUnit, "unknown unit"},
    {kDriveNotReady, "drive not ready"},
    {kUnknownCommand, "unknown command"},
    {kDataError, "data error"},
    {kBadRequestLength, "bad request structure length"},
    {kSeekError, "seek error"},
    {kUnknownMedia, "unknown media type"},
    {kSectorNotFound, "sector not found"},
    {kOutOfPaper, "printer out of paper"},
    {kWriteFault, "write fault"},
    {kReadFault, "read fault"},
    {kGeneralFailure, "general failure"},
};

}  // namespace

std::string_view ErrorWords(DosError error) {
  // The first match wins, so a number entered twice would keep its earlier words. kNoError has no
  // entry and would come out as a failure, so callers must test for success first.
  for (const Words& w : kWords) {
    if (w.error == error) return w.words;
  }
  // The same words as for kGeneralFailure, so the two cases read alike in a message.
  return "general failure";
}

}  // namespace veskar
