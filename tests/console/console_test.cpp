// The console operations on the screen model: positions, wrapping, clearing, the cursor and
// the routing of the console's standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "support/screen_text.h"
#include "support/stdout_capture.h"

namespace ptm {
namespace {

class ScreenModelTest : public ::testing::Test {
protected:
  void SetUp() override { start_headless({}); }
  void TearDown() override {
    stop_headless();
    test::stop_capturing_stdout();
  }
  const ScreenModel& m = screen_model();
};

TEST_F(ScreenModelTest, TextReachingColumn80ContinuesOnTheNextRow) {
  go_to(78, 3);
  EXPECT_EQ(console_write("abcde"), 5);
  EXPECT_EQ(test::cells_text(78, 3, 3), "abc");
  EXPECT_EQ(test::cells_text(1, 4, 2), "de");
  EXPECT_EQ(m.column, 2);
  EXPECT_EQ(m.row, 3);
}

TEST_F(ScreenModelTest, OutputPastTheLastCellIsDropped) {
  go_to(79, 25);
  console_write("xyz");
  EXPECT_EQ(test::cells_text(79, 25, 2), "xy");
  EXPECT_EQ(test::cells_text(1, 1, 1), " "); // nothing scrolled or wrapped to the top
  put_char('q');
  clear_to_eol(); // off the screen: nothing to clear, nothing overwritten
  EXPECT_EQ(test::cells_text(79, 25, 2), "xy");
}

struct ClippedCase {
  const char* what;
  int length;                // of the text
  int column, row, last_row; // where it starts, and the last row it may reach
  int written;
  int end_column, end_row; // the cursor afterwards, counted from 1
};

constexpr ClippedCase clipped_cases[] = {
    {"fits in the row", 10, 70, 3, 3, 10, 80, 3},
    {"cut at column 80", 100, 32, 3, 3, 49, 1, 4},
    {"on into the rows allowed", 100, 32, 22, 24, 100, 52, 23},
    {"cut at column 80 of the last row allowed", 300, 32, 22, 24, 209, 1, 25},
    {"nothing below the row before", 100, 10, 5, 4, 0, 10, 5},
    {"no further than the last screen row", 100, 1, 25, 30, 80, 1, 26},
};

TEST_F(ScreenModelTest, ClippedTextStopsAtColumn80OfItsLastRow) {
  for (const ClippedCase& c : clipped_cases) {
    SCOPED_TRACE(c.what);
    reset_screen_model();
    const std::string text(static_cast<std::size_t>(c.length), 'v');
    go_to(c.column, c.row);
    EXPECT_EQ(console_write_clipped(text, c.last_row), c.written);
    int cells = 0;
    for (int row = 1; row <= screen_rows; ++row) {
      const std::string line = test::row_text(row);
      cells += static_cast<int>(std::count(line.begin(), line.end(), 'v'));
    }
    EXPECT_EQ(cells, c.written);
    EXPECT_EQ(m.column + 1, c.end_column);
    EXPECT_EQ(m.row + 1, c.end_row);
  }
}

TEST_F(ScreenModelTest, OffScreenPositionsAreIgnored) {
  go_to(5, 6);
  for (auto [c, r] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-3, -3}}) {
    go_to(c, r);
    EXPECT_EQ(m.column, 4);
    EXPECT_EQ(m.row, 5);
  }
}

TEST_F(ScreenModelTest, ClearToEolBlanksFromTheCursorInTheCurrentAttribute) {
  go_to(1, 2);
  console_write(std::string(80, 'x'));
  set_attribute(attr_inverse);
  go_to(11, 2);
  clear_to_eol();
  EXPECT_EQ(test::row_text(2), std::string(10, 'x') + std::string(70, ' '));
  EXPECT_EQ(test::attr_at(10, 2), attr_normal);
  EXPECT_EQ(test::attr_at(11, 2), attr_inverse);
  EXPECT_EQ(test::attr_at(80, 2), attr_inverse);
  EXPECT_EQ(m.column, 10);
}

TEST_F(ScreenModelTest, ClearScreenUsesTheCurrentAttributeAndHomesTheCursor) {
  set_attribute(attr_inverse);
  go_to(40, 12);
  clear_screen();
  EXPECT_EQ(test::attr_at(1, 1), attr_inverse);
  EXPECT_EQ(test::attr_at(80, 25), attr_inverse);
  EXPECT_EQ(m.column, 0);
  EXPECT_EQ(m.row, 0);
}

TEST_F(ScreenModelTest, BackspaceMovesLeftWithoutErasingAndStopsAtColumn1) {
  go_to(1, 5);
  put_char('a');
  put_char('b');
  put_char(8);
  EXPECT_EQ(m.column, 1);
  EXPECT_EQ(test::cells_text(1, 5, 2), "ab");
  put_char(8);
  put_char(8);
  put_char(8);
  EXPECT_EQ(m.column, 0);
  EXPECT_EQ(m.row, 4);
}

TEST_F(ScreenModelTest, PercentInUnformattedTextIsWrittenAsItStands) {
  go_to(1, 1);
  console_write("50% %s %d");
  EXPECT_EQ(test::cells_text(1, 1, 9), "50% %s %d");
}

TEST_F(ScreenModelTest, ControlBytesAreCellsLikeAnyOther) {
  go_to(1, 1);
  console_write("\x1b[2J\x07");
  EXPECT_EQ(test::cells_text(1, 1, 5), "\x1b[2J\x07");
  EXPECT_EQ(headless_stats().bells, 0);
}

TEST_F(ScreenModelTest, HiddenCursorComesBackWithTheNextPlacement) {
  hide_cursor();
  EXPECT_FALSE(m.cursor_visible);
  set_attribute(attr_bright);
  clear_to_eol();
  EXPECT_FALSE(m.cursor_visible);
  go_to(2, 2);
  EXPECT_TRUE(m.cursor_visible);
  hide_cursor();
  put_char('x');
  EXPECT_TRUE(m.cursor_visible);
}

TEST_F(ScreenModelTest, CursorShapes) {
  set_insert_cursor();
  EXPECT_EQ(m.cursor_shape, CursorShape::insert);
  set_normal_cursor();
  EXPECT_EQ(m.cursor_shape, CursorShape::normal);
}

TEST_F(ScreenModelTest, StdoutWhileHeldIsATeletypeOnTheGrid) {
  test::capture_stdout();
  go_to(10, 3);
  EXPECT_EQ(print_stdout("%s%c", "ab", '_'), 3);
  EXPECT_EQ(test::cells_text(10, 3, 3), "ab_");
  write_stdout("\b\bX\r\nY\a");
  EXPECT_EQ(test::cells_text(10, 3, 3), "aX_");
  EXPECT_EQ(test::cells_text(1, 4, 1), "Y");
  EXPECT_EQ(headless_stats().bells, 1);
  beep();
  EXPECT_EQ(headless_stats().bells, 2);
  EXPECT_EQ(test::captured_stdout(), "");
}

TEST_F(ScreenModelTest, StdoutWithoutTerminalCarriesOnlyGlyphs) {
  test::capture_stdout();
  stop_headless();
  write_stdout("ok\r\n\x1b[31m\x7f\x82\x01\a\b");
  beep();
  EXPECT_EQ(test::captured_stdout(), "ok\r\n\u2190[31m\u2302\u00e9\u263a\a\b");
}

TEST_F(ScreenModelTest, PresentingCountsForShowWait) {
  const int before = headless_stats().presents;
  present_screen();
  EXPECT_EQ(headless_stats().presents, before + 1);
}

} // namespace
} // namespace ptm
