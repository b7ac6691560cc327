// The seed of a case's random choices: VESKAR_TEST_SEED when it is set, else a fresh one. The
// case records it with its result and prints it, so that a failure can be run again as it was.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

namespace veskar::test {

inline std::uint32_t TestSeed() {
  std::uint32_t seed = 0;
  const char* given = std::getenv("VESKAR_TEST_SEED");
  if (given != nullptr && given[0] != '\0') {
    char* end = nullptr;
    const unsigned long value = std::strtoul(given, &end, 10);
    if (*end != '\0' || value > UINT32_MAX) {
      ADD_FAILURE() << "VESKAR_TEST_SEED is no number from 0 to " << UINT32_MAX << ": " << given;
    }
    seed = static_cast<std::uint32_t>(value);
  } else {
    seed = std::random_device{}();
  }
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  std::cerr << "seed " << seed << " (VESKAR_TEST_SEED=" << seed
            << " runs the case with it again)\n";
  return seed;
}

}  // namespace veskar::test
