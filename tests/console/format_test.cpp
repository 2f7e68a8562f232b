// The console formatter, one line per format and expected text.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "support/screen_text.h"

namespace ptm {
namespace {

TEST(ConsolePrint, CutsAndPadsToWidthAndPrecision) {
  start_headless({});
  go_to(1, 1);
  EXPECT_EQ(console_print("%-30.30s|", "a name longer than thirty characters"), 31);
  EXPECT_EQ(test::cells_text(1, 1, 31), "a name longer than thirty char|");
  go_to(1, 2);
  EXPECT_EQ(console_print("%-30.30s|", "short"), 31);
  EXPECT_EQ(test::cells_text(1, 2, 31), "short                         |");
  stop_headless();
}

} // namespace
} // namespace ptm
