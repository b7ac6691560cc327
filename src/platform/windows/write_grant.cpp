// Plain numbers, built on every host so the tests run everywhere: the rule of a write grant.
#include "platform/windows/write_grant.h"

namespace veskar::windows {
namespace {

// Entry types, flags and rights by number, so that the rule builds on every host.
namespace win {
constexpr std::uint8_t kAllowed = 0x0;                // ACCESS_ALLOWED_ACE_TYPE
constexpr std::uint8_t kAllowedCompound = 0x4;        // ACCESS_ALLOWED_COMPOUND_ACE_TYPE
constexpr std::uint8_t kAllowedObject = 0x5;          // ACCESS_ALLOWED_OBJECT_ACE_TYPE
constexpr std::uint8_t kAllowedCallback = 0x9;        // ACCESS_ALLOWED_CALLBACK_ACE_TYPE
constexpr std::uint8_t kAllowedCallbackObject = 0xB;  // ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE
constexpr std::uint8_t kInheritOnly = 0x8;            // INHERIT_ONLY_ACE

// What adds a name to a directory or replaces one, and what gives that right.
constexpr std::uint32_t kAddFile = 0x2;               // FILE_ADD_FILE
constexpr std::uint32_t kAddSubdirectory = 0x4;       // FILE_ADD_SUBDIRECTORY
constexpr std::uint32_t kDeleteChild = 0x40;          // FILE_DELETE_CHILD
constexpr std::uint32_t kWriteDac = 0x40000;          // WRITE_DAC
constexpr std::uint32_t kWriteOwner = 0x80000;        // WRITE_OWNER
constexpr std::uint32_t kMaximumAllowed = 0x2000000;  // MAXIMUM_ALLOWED
constexpr std::uint32_t kGenericAll = 0x10000000;     // GENERIC_ALL
constexpr std::uint32_t kGenericWrite = 0x40000000;   // GENERIC_WRITE
constexpr std::uint32_t kWriting = kAddFile | kAddSubdirectory | kDeleteChild | kWriteDac |
                                   kWriteOwner | kMaximumAllowed | kGenericAll | kGenericWrite;
}  // namespace win

}  // namespace

bool LetsOthersWrite(std::uint8_t type, std::uint8_t flags, std::uint32_t mask,
                     bool trustedAccount) {
  if ((flags & win::kInheritOnly) != 0 || (mask & win::kWriting) == 0) return false;
  switch (type) {
    case win::kAllowed:
      return !trustedAccount;
    case win::kAllowedCompound:
    case win::kAllowedObject:
    case win::kAllowedCallback:
    case win::kAllowedCallbackObject:
      return true;
    default:
      return false;
  }
}

}  // namespace veskar::windows
