// Plain numbers, built on every host so the tests run everywhere: whether an entry of a
// directory's access list lets someone other than the trusted accounts put a name into the
// directory, or give themselves the right to.
#pragma once

#include <cstdint>

namespace veskar::windows {

// One entry of an access list as the rule needs it: its type and flags (ACE_HEADER), its access
// mask, and whether the account it names is trusted (the running user, the system's own
// accounts, the owner). Entries that only deny, that are only inherited by what the directory
// will hold, or that grant nothing that adds a name, let nobody write. An allowing entry of a
// kind whose account cannot be told (object and callback entries) counts as one for anybody.
bool LetsOthersWrite(std::uint8_t type, std::uint8_t flags, std::uint32_t mask,
                     bool trustedAccount);

}  // namespace veskar::windows
