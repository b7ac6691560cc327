// The directory argument resolved under the link rule.
#pragma once

#include <string>

namespace veskar::posix {

// Resolves `path` so that each symbolic link on the way is looked at before it is followed: only
// a trusted one is (IsTrustedLink). Names without a link among them are taken many in one call
// where the system can (OpenLinkFreeDirectory), the rest one at a time; the result is the same.
// Returns the directory opened for reading, or -1 with errno set (ELOOP for a link that is not
// followed).
int ResolveDirectory(const std::string& path);

}  // namespace veskar::posix
