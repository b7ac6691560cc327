// The conventions of the two hosts, for tests that show what a host's users get (the help
// spellings, the line end, the separators) on any machine.
#pragma once

#include "platform/host.h"

namespace veskar::test {

inline Conventions PosixConventions() {
  return Conventions{{"--help", "-h"}, "\n", "veskar(1)", '/', "/", false};
}

inline Conventions WindowsConventions() {
  return Conventions{
      {"--help", "-h", "/?"}, "\r\n", "README.txt beside veskar.exe", '\\', "\\/", true};
}

}  // namespace veskar::test
