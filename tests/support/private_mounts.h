// Mounts for the tests that need their own file systems (a full disk, a read-only one), made
// in a child process with a private mount namespace so that nothing outside sees them.
#pragma once

#include <functional>
#include <string>

namespace veskar::test {

// Runs `body` in a child process and returns what it returns; an exception in `body` comes back
// as "error: <what>", and so does a child that cannot be had.
std::string InChild(const std::function<std::string()>& body);

// As InChild, in a private mount namespace; "skip: <reason>" where the machine gives no such
// namespace (not root, no unshare).
std::string InPrivateMounts(const std::function<std::string()>& body);

// As InPrivateMounts, with /proc hidden under an empty tmpfs; "skip: <reason>" where it cannot be
// (qemu-user answers /proc itself).
std::string WithoutProc(const std::function<std::string()>& body);

// As InPrivateMounts, with a tmpfs mounted on `mountPoint` first (see MountTmpfs). For a
// Windows program, wine's server is hidden as well, so that the program's wine sees the tmpfs.
std::string WithSmallTmpfs(const std::string& mountPoint, const std::string& options,
                           const std::function<std::string()>& body);

// Mounts a tmpfs with `options` ("size=64k") on `mountPoint`; false on failure (errno is set).
bool MountTmpfs(const std::string& mountPoint, const std::string& options);

// Remounts what is mounted on `mountPoint` read-only; returns false on failure (errno is set).
bool RemountReadOnly(const std::string& mountPoint);

// Mounts `dir` on itself, read-only; returns false on failure (errno is set).
bool BindReadOnly(const std::string& dir);

}  // namespace veskar::test
