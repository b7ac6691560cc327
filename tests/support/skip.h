// Cases that cannot run everywhere skip saying why. A reason below is empty where the case can
// run; VESKAR_SKIP_IF skips with it where it cannot.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "support/program.h"

namespace veskar::test {

// Whether the tests and the program are built with AddressSanitizer, whose runtime needs
// descriptors and /proc of its own.
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// A case that shows what only the hosts `hosts` have.
inline std::string ShowsAnotherHost(Hosts hosts) {
  return RunsOn(hosts) ? std::string() : std::string("shows what another host has");
}

// A case that needs root, `what` for: "to give files to another user".
inline std::string NeedsRoot(std::string_view what) {
  return geteuid() == 0 ? std::string() : "needs root, " + std::string(what);
}

// An outcome of InPrivateMounts (support/private_mounts.h) that says "skip: <why>".
inline std::string SkippedIn(const std::string& outcome) {
  return outcome.rfind("skip: ", 0) == 0 ? outcome.substr(6) : std::string();
}

}  // namespace veskar::test

// Skips the test, saying why, when `why` is not empty.
#define VESKAR_SKIP_IF(why)                                                \
  if (const std::string veskar_skip_why = (why); !veskar_skip_why.empty()) \
  GTEST_SKIP() << veskar_skip_why
