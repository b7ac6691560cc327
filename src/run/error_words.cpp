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
    {1, "invalid function"},
    {kFileNotFound, "file not found"},
    {kPathNotFound, "path not found"},
    {kTooManyOpenFiles, "too many open files"},
    {kAccessDenied, "access denied"},
    {kInvalidHandle, "invalid handle"},
    {8, "not enough memory"},
    {12, "invalid access code"},
    {13, "invalid data"},
    {15, "invalid drive"},
    {17, "not the same device"},
    {18, "no more files"},
    {32, "sharing violation"},
    {33, "lock violation"},
    {50, "not supported"},
    {80, "file exists"},
    {87, "invalid parameter"},
    {kReadPastEnd, "read past the end"},
    {kDiskFull, "disk full"},
    {kWriteProtected, "write-protected"},
    {151, "unknown unit"},
    {kDriveNotReady, "drive not ready"},
    {153, "unknown command"},
    {154, "data error"},
    {155, "bad request structure length"},
    {156, "seek error"},
    {kUnknownMedia, "unknown media type"},
    {158, "sector not found"},
    {159, "printer out of paper"},
    {kWriteFault, "write fault"},
    {kReadFault, "read fault"},
    {kGeneralFailure, "general failure"},
};

}  // namespace

std::string_view ErrorWords(DosError error) {
  for (const Words& w : kWords) {
    if (w.error == error) return w.words;
  }
  return "general failure";
}

}  // namespace veskar
