// The directory argument resolved one name at a time, under the link rule.
#pragma once

#include <string>

namespace veskar::posix {

// Resolves `path` one name at a time, so that each symbolic link on the way is looked at
// before it is followed: only a trusted one is (IsTrustedLink). Returns the directory opened for
// reading, or -1 with errno set (ELOOP for a link that is not followed).
int ResolveDirectory(const std::string& path);

}  // namespace veskar::posix
