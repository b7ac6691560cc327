// Plain numbers, built on every host so the tests run everywhere: the one table of Windows codes.
#include "platform/windows/win32_error.h"

namespace veskar {
namespace {

// Windows error codes by number, so that the table builds on every host.
namespace win {
constexpr std::uint32_t kWriteProtect = 19;    // ERROR_WRITE_PROTECT, the first critical error
constexpr std::uint32_t kGenFailure = 31;      // ERROR_GEN_FAILURE, the last
constexpr std::uint32_t kHandleDiskFull = 39;  // ERROR_HANDLE_DISK_FULL
// ERROR_NET_WRITE_FAULT, the last number MS-DOS defines.
constexpr std::uint32_t kLastDosError = 88;
constexpr std::uint32_t kDiskFull = 112;             // ERROR_DISK_FULL
constexpr std::uint32_t kInvalidName = 123;          // ERROR_INVALID_NAME
constexpr std::uint32_t kBadPathname = 161;          // ERROR_BAD_PATHNAME
constexpr std::uint32_t kFilenameTooLong = 206;      // ERROR_FILENAME_EXCED_RANGE
constexpr std::uint32_t kFileTooLarge = 223;         // ERROR_FILE_TOO_LARGE
constexpr std::uint32_t kDirectoryName = 267;        // ERROR_DIRECTORY
constexpr std::uint32_t kDeletePending = 303;        // ERROR_DELETE_PENDING
constexpr std::uint32_t kNoMediaInDrive = 1112;      // ERROR_NO_MEDIA_IN_DRIVE
constexpr std::uint32_t kIoDevice = 1117;            // ERROR_IO_DEVICE
constexpr std::uint32_t kDeviceNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED
constexpr std::uint32_t kDiskQuotaExceeded = 1295;   // ERROR_DISK_QUOTA_EXCEEDED
constexpr std::uint32_t kPrivilegeNotHeld = 1314;    // ERROR_PRIVILEGE_NOT_HELD
constexpr std::uint32_t kUnrecognizedMedia = 1785;   // ERROR_UNRECOGNIZED_MEDIA
constexpr std::uint32_t kNotEnoughQuota = 1816;      // ERROR_NOT_ENOUGH_QUOTA
constexpr std::uint32_t kCantAccessFile = 1920;      // ERROR_CANT_ACCESS_FILE
// ERROR_CANT_RESOLVE_FILENAME: a loop of links.
constexpr std::uint32_t kCantResolveFilename = 1921;
}  // namespace win

}  // namespace

DosError DosErrorFromWin32(std::uint32_t code, FileOp op) {
  if (code >= win::kWriteProtect && code <= win::kGenFailure) {
    return static_cast<DosError>(code - win::kWriteProtect + kCriticalErrorBase);
  }
  switch (code) {
    case win::kHandleDiskFull:
    case win::kDiskFull:
    case win::kFileTooLarge:
    case win::kDiskQuotaExceeded:
    case win::kNotEnoughQuota:
      return DiskFullDuring(op);
    case win::kInvalidName:
    case win::kBadPathname:
    case win::kFilenameTooLong:
    case win::kDirectoryName:
      return kPathNotFound;
    case win::kDeletePending:
    case win::kPrivilegeNotHeld:
    case win::kCantAccessFile:
    case win::kCantResolveFilename:
      return kAccessDenied;
    case win::kNoMediaInDrive:
    case win::kDeviceNotConnected:
      return kDriveNotReady;
    case win::kUnrecognizedMedia:
      return kUnknownMedia;
    case win::kIoDevice:
      return DeviceFaultDuring(op);
    default:
      break;
  }
  if (code >= 1 && code <= win::kLastDosError) return static_cast<DosError>(code);
  return kGeneralFailure;
}

}  // namespace veskar
