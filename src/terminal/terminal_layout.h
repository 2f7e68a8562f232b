// Where the 80x25 screen model goes on a terminal of a given size: all 25 rows from the top
// left, or 24 of them on a terminal one row short, with one row left out; and where the
// terminal's cursor stands. Free of curses, so it is checked as plain tables.
#pragma once

#include "console/console.h"

namespace ptm {

// The smallest terminal the screen is shown on: the model's width, one row short of its height.
constexpr int least_terminal_columns = screen_columns;
constexpr int least_terminal_rows = screen_rows - 1;

// How the model is laid out on the terminal at one present.
struct TerminalLayout {
  bool fits = false;           // false: only the size notice is shown
  int left_out = -1;           // the model row (counted from 0) not shown; -1 when all are
  int cursor_column = 0;       // where the terminal's cursor stands, counted from 0
  int cursor_row = 0;          // on the terminal, counted from 0
  bool cursor_visible = false; // whether it shows there
};

// Tells whether a terminal of `columns` x `rows` has room for the screen (24 rows will do).
bool terminal_fits(int columns, int rows);
// Tells whether model row `row` (counted from 0) shows nothing: no cell holds a visible glyph
// or reverse video.
bool row_is_blank(const ScreenModel& model, int row);
// Returns how `model` is laid out on a terminal of `columns` x `rows`. One row short, model
// row 24 is left out while it is blank, else the title bar (row 1). The cursor goes to its
// model position on the rows shown; on a row left out it is hidden where that row's follower
// now stands, and past the last cell it is hidden on the last cell.
TerminalLayout terminal_layout(const ScreenModel& model, int columns, int rows);
// Returns the terminal row (counted from 0) that shows model row `row`, or -1 when `layout`
// leaves it out.
int terminal_row(const TerminalLayout& layout, int row);

} // namespace ptm
