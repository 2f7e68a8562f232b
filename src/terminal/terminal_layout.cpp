// The layout of the screen model on the terminal: a plain record worked out anew at every
// present from the model and the terminal's size.
#include "terminal/terminal_layout.h"

#include "terminal/terminal_draw.h"

namespace ptm {
namespace {

constexpr int title_bar = 0;  // model row 1, the same on every screen
constexpr int spare_row = 23; // model row 24, blank on nearly every screen

// Returns the model row left out on a terminal of `rows` rows: none when all fit, else row 24
// while it shows nothing, else the title bar.
int row_left_out(const ScreenModel& model, int rows) {
  if (rows >= screen_rows) {
    return -1;
  }
  return row_is_blank(model, spare_row) ? spare_row : title_bar;
}

// Places the terminal's cursor of `layout` at the model's cursor: hidden on a row left out
// (where the row after it now stands) and on the last cell when output ran past it.
void place_cursor(const ScreenModel& model, TerminalLayout& layout) {
  int row = model.row;
  int column = model.column >= 0 && model.column < screen_columns ? model.column : 0;
  bool visible = model.cursor_visible;
  if (row < 0 || row >= screen_rows) {
    row = screen_rows - 1;
    column = screen_columns - 1;
    visible = false;
  }
  if (row == layout.left_out) {
    ++row; // the left-out row is never the last one, so a row follows it
    visible = false;
  }
  layout.cursor_row = terminal_row(layout, row);
  layout.cursor_column = column;
  layout.cursor_visible = visible;
}

} // namespace

bool terminal_fits(int columns, int rows) {
  return columns >= least_terminal_columns && rows >= least_terminal_rows;
}

bool row_is_blank(const ScreenModel& model, int row) {
  if (row < 0 || row >= screen_rows) {
    return true;
  }
  for (const Cell& cell : model.cells[row]) {
    if (cell_glyph(cell.ch) != U' ' || (cell_style(cell.attr) & style_reverse) != 0) {
      return false;
    }
  }
  return true;
}

TerminalLayout terminal_layout(const ScreenModel& model, int columns, int rows) {
  TerminalLayout layout;
  if (!terminal_fits(columns, rows)) {
    return layout;
  }
  layout.fits = true;
  layout.left_out = row_left_out(model, rows);
  place_cursor(model, layout);
  return layout;
}

int terminal_row(const TerminalLayout& layout, int row) {
  if (!layout.fits || row < 0 || row >= screen_rows || row == layout.left_out) {
    return -1;
  }
  return layout.left_out >= 0 && row > layout.left_out ? row - 1 : row;
}

} // namespace ptm
