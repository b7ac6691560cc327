/*
 * Feeds a table of single access entries to LetsOthersWrite and compares each answer with the
 * expected one. Entries are plain numbers, so no directory or account is touched. Mask 0x1F01FF,
 * for one, counts when allowed to an untrusted account, but not when trusted, denied or audited.
 */
#include "platform/windows/write_grant.h"

#include <gtest/gtest.h>

namespace veskar::windows {
namespace {

constexpr std::uint8_t kAllowed = 0x0;
constexpr std::uint8_t kDenied = 0x1;
constexpr std::uint8_t kAudit = 0x2;
constexpr std::uint8_t kAllowedObject = 0x5;
constexpr std::uint8_t kAllowedCallback = 0x9;
constexpr std::uint8_t kInherited = 0x3;    // OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE
// Adds 0x8 to kInherited: such an entry grants nothing on the directory itself, so even mask
// 0x10000000 is expected to give false.
constexpr std::uint8_t kInheritOnly = 0xB;  // the same, and INHERIT_ONLY_ACE

struct GrantCase {
  const char* what;
  std::uint8_t type;
  std::uint8_t flags;
  std::uint32_t mask;
  // Clears plain allowed entries only; object and callback rows set it and still expect true when
  // the mask can write.
  bool trusted;
  bool letsOthersWrite;
};

// Entries of directories' access lists, as Windows and wine give them.
TEST(WindowsWriteGrant, OnlyWhatAddsANameOrGivesThatRightLetsOthersWrite) {
  // Combined masks turn on their single bits: 0x1301FF contains 0x2, 0x4 and 0x40, while 0x1200A9
  // contains none of the bits that count.
  const GrantCase cases[] = {
      {"add a file", kAllowed, 0, 0x2, false, true},
      {"add a subdirectory", kAllowed, 0, 0x4, false, true},
      {"delete what others put there", kAllowed, 0, 0x40, false, true},
      {"change the access list", kAllowed, 0, 0x40000, false, true},
      {"take the ownership", kAllowed, 0, 0x80000, false, true},
      {"all there is", kAllowed, 0, 0x10000000, false, true},
      {"write, generically", kAllowed, 0, 0x40000000, false, true},
      {"as much as may be had", kAllowed, 0, 0x2000000, false, true},
      {"full control, inherited too", kAllowed, kInherited, 0x1F01FF, false, true},
      {"wine's everybody of a directory open to all", kAllowed, kInherited, 0x1301FF, false, true},
      {"the same for the running user", kAllowed, kInherited, 0x1F01FF, true, false},
      {"wine's everybody of a directory others may only read", kAllowed, kInherited, 0x1200A9,
       false, false},
      {"remove the directory itself", kAllowed, 0, 0x10000, false, false},
      {"for what the directory will hold only (CREATOR OWNER)", kAllowed, kInheritOnly, 0x10000000,
       false, false},
      {"denied", kDenied, 0, 0x1F01FF, false, false},
      {"audited", kAudit, 0, 0x1F01FF, false, false},
      {"object entry: its account is not told", kAllowedObject, 0, 0x2, true, true},
      {"callback entry: granted on a condition", kAllowedCallback, 0, 0x2, true, true},
      {"object entry granting only reads", kAllowedObject, 0, 0x1200A9, false, false},
  };
  for (const GrantCase& c : cases) {
    // EXPECT lets later rows run after a mismatch, and `what` tells which row failed.
    EXPECT_EQ(LetsOthersWrite(c.type, c.flags, c.mask, c.trusted), c.letsOthersWrite) << c.what;
  }
}

}  // namespace
}  // namespace veskar::windows
