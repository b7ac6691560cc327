/*
 * Checks the exact text made from an error number and the site it struck, CR LF included.
 */
#include "run/reports.h"

#include <gtest/gtest.h>

namespace veskar {
namespace {

TEST(RunErrorText, ThreeDigitNumberAndLocation) {
  // Zero-padded: 2 must print as 002.
  EXPECT_EQ(RunErrorText({2, ErrorSite::kDescOpen}), "Runtime error 002 at 0002:0010.\r\n");
  EXPECT_EQ(RunErrorText({100, ErrorSite::kTemplateRead}), "Runtime error 100 at 0001:0010.\r\n");
  // Description sites share 0002 before the colon, template sites 0001.
  EXPECT_EQ(RunErrorText({101, ErrorSite::kDescWrite}), "Runtime error 101 at 0002:0040.\r\n");
  EXPECT_EQ(RunErrorText({162, ErrorSite::kTemplateClose}), "Runtime error 162 at 0001:0030.\r\n");
}

}  // namespace
}  // namespace veskar
