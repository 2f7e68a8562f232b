// The screen model as curses cells: glyphs as wide characters, attributes as reverse and bold.
#define NCURSES_WIDECHAR 1
#include "terminal/terminal_draw.h"

#include <curses.h>

#include <cwchar>
#include <string>

#include "platform/cp437.h"

namespace ptm {
namespace {

// Returns the curses attributes of a cell style.
attr_t curses_attributes(unsigned style) {
  attr_t a = A_NORMAL;
  if ((style & style_reverse) != 0) {
    a |= A_REVERSE;
  }
  if ((style & style_bold) != 0) {
    a |= A_BOLD;
  }
  return a;
}

// Puts one cell at `column`, `row` (counted from 0) of the curses screen.
void draw_cell(int column, int row, const Cell& cell) {
  const wchar_t text[2] = {static_cast<wchar_t>(cell_glyph(cell.ch)), L'\0'};
  cchar_t c;
  setcchar(&c, text, curses_attributes(cell_style(cell.attr)), 0, nullptr);
  // The bottom right cell cannot advance the cursor; curses still draws it.
  mvadd_wch(row, column, &c);
}

// Where the size notice takes its words from; nullptr: the layer's own.
SizeNoticeWords notice_words = nullptr;

} // namespace

unsigned cell_style(std::uint8_t attr) {
  switch (attr) {
    case attr_normal:
      return 0;
    case attr_inverse:
      return style_reverse;
    case attr_bright:
      return style_bold;
    default:
      return ((attr & 0x70) != 0 ? style_reverse : 0) | ((attr & 0x08) != 0 ? style_bold : 0);
  }
}

char32_t cell_glyph(std::uint8_t ch) {
  return ch == 0x00 || ch == 0xFF ? U' ' : cp437_glyph(ch);
}

std::string size_notice(int columns, int rows) {
  if (notice_words != nullptr) {
    return notice_words(least_terminal_columns, least_terminal_rows, columns, rows);
  }
  return PTM_INSTALLER_NAME " needs a terminal of " + std::to_string(least_terminal_columns) + "x" +
         std::to_string(least_terminal_rows) + "; this one is " + std::to_string(columns) + "x" +
         std::to_string(rows) + ".\nMake it larger, or press Ctrl+C to quit.";
}

void set_size_notice_words(SizeNoticeWords words) {
  notice_words = words;
}

void draw_model(const ScreenModel& model, const TerminalLayout& layout) {
  for (int r = 0; r < screen_rows; ++r) {
    const int row = terminal_row(layout, r);
    if (row < 0) {
      continue;
    }
    for (int c = 0; c < screen_columns; ++c) {
      draw_cell(c, row, model.cells[r][c]);
    }
  }
}

void draw_size_notice(int columns, int rows) {
  attrset(A_NORMAL);
  erase();
  if (columns <= 0 || rows <= 0) {
    return;
  }
  const std::string notice = size_notice(columns, rows);
  // Each line starts a row of its own and wraps onto the next rows on a narrow terminal; the
  // bottom right cell stays unwritten, as the cursor cannot advance past it. Each byte is drawn
  // as its glyph, as a cell of the screen is.
  int row = 0;
  for (std::size_t start = 0; start <= notice.size() && row < rows;) {
    std::size_t end = notice.find('\n', start);
    end = end == std::string::npos ? notice.size() : end;
    const int length = static_cast<int>(end - start);
    const int room = (rows - row) * columns - 1;
    for (int i = 0; i < length && i < room; ++i) {
      Cell cell;
      cell.ch = static_cast<std::uint8_t>(notice[start + static_cast<std::size_t>(i)]);
      draw_cell(i % columns, row + i / columns, cell);
    }
    row += length > 0 ? (length + columns - 1) / columns : 1;
    start = end + 1;
  }
}

} // namespace ptm
