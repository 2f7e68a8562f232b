// Where the screen model goes on the terminal: which sizes show it, which row a terminal one
// row short leaves out, which terminal row shows each model row, and where the cursor stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "terminal/terminal_layout.h"

namespace ptm {
namespace {

constexpr int title_bar = 0;    // model row 1
constexpr int spare_row = 23;   // model row 24
constexpr int status_line = 24; // model row 25

// A screen as the program draws one: title bar and status line in reverse video, a menu
// row, and row 24 blank unless `use_spare_row` puts an entry there.
ScreenModel framed_screen(bool use_spare_row) {
  ScreenModel model;
  for (int c = 0; c < screen_columns; ++c) {
    model.cells[title_bar][c].attr = attr_inverse;
    model.cells[status_line][c].attr = attr_inverse;
  }
  model.cells[9][4] = Cell{'F', attr_bright};
  if (use_spare_row) {
    model.cells[spare_row][5] = Cell{'Z', attr_normal};
  }
  return model;
}

// Returns the model rows a layout shows, listed by terminal row: "0 1 2 ... 24" or with one
// row missing.
std::string shown_rows(const TerminalLayout& layout, int terminal_rows) {
  std::string out;
  for (int t = 0; t < terminal_rows; ++t) {
    int shown = -1;
    for (int r = 0; r < screen_rows; ++r) {
      if (terminal_row(layout, r) == t) {
        EXPECT_EQ(shown, -1) << "terminal row " << t << " shows two model rows";
        shown = r;
      }
    }
    out += (out.empty() ? "" : " ") + std::to_string(shown);
  }
  return out;
}

// Returns "0 1 ... 24" without `missing` (-1 for none).
std::string rows_without(int missing) {
  std::string out;
  for (int r = 0; r < screen_rows; ++r) {
    if (r != missing) {
      out += (out.empty() ? "" : " ") + std::to_string(r);
    }
  }
  return out;
}

struct FitCase {
  int columns;
  int rows;
  bool fits;
};

constexpr FitCase fit_cases[] = {
    {80, 25, true},  {80, 24, true},  {100, 30, true},  {132, 24, true},
    {80, 60, true},  {79, 24, false}, {80, 23, false},  {79, 25, false},
    {60, 20, false}, {0, 0, false},   {200, 10, false}, {-1, 25, false},
};

TEST(TerminalLayoutTest, TwentyFourRowsOfEightyColumnsAreEnough) {
  const ScreenModel model = framed_screen(false);
  for (const FitCase& c : fit_cases) {
    EXPECT_EQ(terminal_fits(c.columns, c.rows), c.fits) << c.columns << "x" << c.rows;
    EXPECT_EQ(terminal_layout(model, c.columns, c.rows).fits, c.fits) << c.columns << "x" << c.rows;
  }
}

struct BlankCase {
  const char* name;
  Cell cell;
  bool blank;
};

constexpr BlankCase blank_cases[] = {
    {"space", {' ', attr_normal}, true},
    {"zero byte", {0x00, attr_normal}, true},
    {"0xFF", {0xFF, attr_normal}, true},
    {"bold space", {' ', attr_bright}, true},
    {"letter", {'x', attr_normal}, false},
    {"line glyph", {0xC4, attr_normal}, false},
    {"glyph of a control byte", {0x17, attr_normal}, false},
    {"reverse space", {' ', attr_inverse}, false},
    {"space on a blue background", {' ', 0x1F}, false},
};

// Only what shows counts: a cell may hold any blank byte in a plain or bold attribute.
TEST(TerminalLayoutTest, ARowIsBlankWhenNoCellShows) {
  EXPECT_TRUE(row_is_blank(ScreenModel{}, spare_row));
  for (const BlankCase& c : blank_cases) {
    for (int column : {0, 41, screen_columns - 1}) {
      ScreenModel model;
      model.cells[spare_row][column] = c.cell;
      EXPECT_EQ(row_is_blank(model, spare_row), c.blank) << c.name << " in column " << column;
      EXPECT_TRUE(row_is_blank(model, spare_row - 1)) << c.name;
    }
  }
}

struct RowsCase {
  const char* name;
  int columns;
  int rows;
  bool use_spare_row;
  int left_out;
};

constexpr RowsCase rows_cases[] = {
    {"80x25", 80, 25, false, -1},
    {"80x25, row 24 used", 80, 25, true, -1},
    {"100x30", 100, 30, true, -1},
    {"80x24, row 24 blank", 80, 24, false, spare_row},
    {"80x24, row 24 used", 80, 24, true, title_bar},
    {"132x24, row 24 blank", 132, 24, false, spare_row},
    {"132x24, row 24 used", 132, 24, true, title_bar},
};

// Every terminal row shows exactly one model row, in order, and only the one row is missing.
TEST(TerminalLayoutTest, OneRowShortLeavesOutRow24WhileBlankElseTheTitleBar) {
  for (const RowsCase& c : rows_cases) {
    SCOPED_TRACE(c.name);
    const TerminalLayout layout =
        terminal_layout(framed_screen(c.use_spare_row), c.columns, c.rows);
    ASSERT_TRUE(layout.fits);
    EXPECT_EQ(layout.left_out, c.left_out);
    const int shown = c.rows < screen_rows ? c.rows : screen_rows;
    EXPECT_EQ(shown_rows(layout, shown), rows_without(c.left_out));
    EXPECT_EQ(terminal_row(layout, -1), -1);
    EXPECT_EQ(terminal_row(layout, screen_rows), -1);
  }
}

struct CursorCase {
  const char* name;
  int rows;           // of an 80-column terminal
  bool use_spare_row; // an entry on model row 24
  int model_row;      // the model's cursor, counted from 0
  int model_column;
  bool model_visible;
  int row; // where the terminal's cursor stands
  int column;
  bool visible;
};

constexpr CursorCase cursor_cases[] = {
    {"25 rows, shown", 25, false, 3, 31, true, 3, 31, true},
    {"25 rows, hidden behind a menu row", 25, false, 13, 25, false, 13, 25, false},
    {"25 rows, on the status line", 25, false, status_line, 0, true, status_line, 0, true},
    {"25 rows, past the last cell", 25, false, screen_rows, 0, true, status_line, 79, false},
    {"row 24 left out, on row 23", 24, false, 22, 40, true, 22, 40, true},
    {"row 24 left out, on the status line", 24, false, status_line, 7, true, 23, 7, true},
    {"row 24 left out, on the title bar", 24, false, title_bar, 60, true, 0, 60, true},
    {"row 24 left out, on row 24", 24, false, spare_row, 12, true, 23, 12, false},
    {"row 24 left out, hidden on row 24", 24, false, spare_row, 12, false, 23, 12, false},
    {"row 24 left out, past the last cell", 24, false, screen_rows, 0, false, 23, 79, false},
    {"title bar left out, on row 2", 24, true, 1, 3, true, 0, 3, true},
    {"title bar left out, hidden on a driver", 24, true, 21, 35, false, 20, 35, false},
    {"title bar left out, on row 24", 24, true, spare_row, 35, true, 22, 35, true},
    {"title bar left out, on the status line", 24, true, status_line, 0, true, 23, 0, true},
    {"title bar left out, on the title bar", 24, true, title_bar, 10, true, 0, 10, false},
};

TEST(TerminalLayoutTest, TheCursorStandsAtItsMappedPlaceShownOrHidden) {
  for (const CursorCase& c : cursor_cases) {
    SCOPED_TRACE(c.name);
    ScreenModel model = framed_screen(c.use_spare_row);
    model.row = c.model_row;
    model.column = c.model_column;
    model.cursor_visible = c.model_visible;
    const TerminalLayout layout = terminal_layout(model, screen_columns, c.rows);
    ASSERT_TRUE(layout.fits);
    EXPECT_EQ(layout.cursor_row, c.row);
    EXPECT_EQ(layout.cursor_column, c.column);
    EXPECT_EQ(layout.cursor_visible, c.visible);
  }
}

// The choice follows the model and the size at every present: a screen that starts or stops
// using row 24, and a terminal that grows by a row and shrinks again.
TEST(TerminalLayoutTest, TheChoiceIsMadeAnewAtEveryPresent) {
  ScreenModel model = framed_screen(false);
  const struct {
    const char* step;
    std::uint8_t row_24_cell; // the byte put in column 6 of row 24
    int rows;
    int left_out;
  } steps[] = {
      {"blank row 24", ' ', 24, spare_row},   {"an entry on row 24", 'Z', 24, title_bar},
      {"grown to 25 rows", 'Z', 25, -1},      {"shrunk to 24 again", 'Z', 24, title_bar},
      {"row 24 cleared", ' ', 24, spare_row}, {"grown with row 24 blank", ' ', 25, -1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    model.cells[spare_row][5].ch = s.row_24_cell;
    const TerminalLayout layout = terminal_layout(model, screen_columns, s.rows);
    EXPECT_EQ(layout.left_out, s.left_out);
    EXPECT_EQ(shown_rows(layout, s.rows < screen_rows ? s.rows : screen_rows),
              rows_without(s.left_out));
  }
}

} // namespace
} // namespace ptm
