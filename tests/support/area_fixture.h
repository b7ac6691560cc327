// The fixture most end-to-end cases start from: an installed veskar whose template is
// "Added &D, &F files\r\n", and an area holding only its description (kDescBytes, of
// kDescTime). One class for every file, so that the tests of a suite may be in several files.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/area.h"
#include "support/program.h"

namespace veskar::test {

class AreaFixture : public ::testing::Test {
 protected:
  AreaFixture() {
    veskar.SetTemplate("Added &D, &F files\r\n");
    MakeArea(area.path(), {Description()});
  }
  std::string Desc() const { return area / "FILE_ID.DIZ"; }
  // The description as it was, with `text` at its end and its time put back.
  FileState Appended(const std::string& text) const {
    return FileState{std::string(kDescBytes) + text, kDescTime};
  }

  Installation veskar;
  TempDir area;
};

// The suites of such cases.
using EndToEnd = AreaFixture;
using InputFault = AreaFixture;

}  // namespace veskar::test
