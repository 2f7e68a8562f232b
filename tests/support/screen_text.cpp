// Text and attribute views of the screen model, and golden files of whole screens.
#include "support/screen_text.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "console/console.h"
#include "platform/cp437.h"

namespace ptm::test {

std::string row_text(int row) {
  return cells_text(1, row, screen_columns);
}

std::string cells_text(int column, int row, int count) {
  return cells_text(screen_model(), column, row, count);
}

std::string cells_text(const ScreenModel& m, int column, int row, int count) {
  std::string out;
  // `column` counts from 1 and the cells from 0. The text is cut at the right edge: column 78 with
  // count 5 reads cells 77 to 79 and gives three bytes. `row` is not checked.
  for (int c = column - 1; c < column - 1 + count && c < screen_columns; ++c) {
    out += static_cast<char>(m.cells[row - 1][c].ch);
  }
  return out;
}

// Neither position is checked, so both must lie on the screen, from 1 up.
std::uint8_t attr_at(int column, int row) {
  return screen_model().cells[row - 1][column - 1].attr;
}

std::string screen_snapshot() {
  const ScreenModel& m = screen_model();
  std::string out;
  for (const auto& row : m.cells) {
    for (const Cell& cell : row) {
      // Each glyph may take several UTF-8 bytes, so a line's length in bytes varies although its
      // cell count does not.
      append_utf8(out, cp437_glyph(cell.ch));
    }
    out += '\n';
  }
  for (const auto& row : m.cells) {
    for (const Cell& cell : row) {
      // All other attributes share '?', so a change from one of them to another does not show in a
      // snapshot.
      out += cell.attr == attr_normal    ? '.'
             : cell.attr == attr_inverse ? 'R'
             : cell.attr == attr_bright  ? 'B'
                                         : '?';
    }
    out += '\n';
  }
  char cursor[96];
  // The model counts the cursor from 0; adding 1 matches the positions the other helpers take.
  std::snprintf(cursor, sizeof cursor, "cursor column %d row %d %s %s\n", m.column + 1, m.row + 1,
                m.cursor_visible ? "visible" : "hidden",
                m.cursor_shape == CursorShape::normal ? "normal" : "insert");
  out += cursor;
  return out;
}

std::string check_golden(const std::string& name) {
  const std::string path = std::string(PTM_SOURCE_DIR) + "/tests/golden/" + name + ".txt";
  const std::string actual = screen_snapshot();
  const char* generate = std::getenv("PTM_GENERATE");
  // Only the exact value "1" writes the file; nothing is compared then, and the result reads as a
  // match.
  if (generate != nullptr && std::string(generate) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A missing file counts as a failure, so a new golden name cannot pass unnoticed.
    return "no golden file " + path + " (run with PTM_GENERATE=1 to write it)";
  }
  std::stringstream expected;
  expected << in.rdbuf();
  // Compares every byte, so a moved cursor or one changed attribute fails even when the text is
  // equal.
  if (expected.str() == actual) {
    return {};
  }
  return "screen differs from " + path + ":\n" + actual;
}

} // namespace ptm::test
