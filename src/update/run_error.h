// A failed guarded file operation: the error number and the operation that failed. Above the
// host, every outcome that can fail is a Result<T, RunError>.
#pragma once

#include <cstdint>

#include "platform/dos_error.h"
#include "platform/result.h"

namespace veskar {

// Each guarded operation has one fixed location code, shown as "SSSS:OOOO" in the run-time
// error report: the high half is the stage, the low half the operation.
enum class ErrorSite : std::uint32_t {
  kTemplateRead = 0x0001'0010,      // reading the template
  kTemplateReadCode = 0x0001'0020,  // reading the byte after "&"
  kTemplateClose = 0x0001'0030,     // closing the template
  kDescOpen = 0x0002'0010,          // opening the description file
  kDescSize = 0x0002'0020,          // asking for its size
  kDescSeek = 0x0002'0030,          // moving to its end
  kDescWrite = 0x0002'0040,         // writing the text
  kDescClose = 0x0002'0050,         // closing it
  kDescReadEnd = 0x0002'0060,       // reading its end, to see whether the text is there
  kDescCut = 0x0002'0070,           // cutting off its end, for what goes in its place
  kDescPutBack = 0x0002'0080,       // putting back the end it cut, after a failed write
  kAreaOpen = 0x0003'0010,          // opening a directory of a collection
  kAreaList = 0x0003'0020,          // listing an area
};

struct RunError {
  DosError number = kNoError;
  ErrorSite site = ErrorSite::kTemplateRead;
  bool operator==(const RunError&) const = default;
};

// The failed Result of an operation that failed with `number` at `site`.
template <class T>
Result<T, RunError> FailedAt(ErrorSite site, DosError number) {
  return Result<T, RunError>::Failure(RunError{number, site});
}

}  // namespace veskar
