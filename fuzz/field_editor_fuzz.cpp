// Fuzz target of the field editor: the input gives `max_len`, where the field stands, a
// prefill and the keys typed (one byte each: the values 0 to 15 are the editing keys and a
// few others, see special_keys; the rest are character codes, Esc among them). The screen around
// the field holds a pattern that must survive; at every key read and at the end the buffer is
// terminated inside its `max_len` + 1 bytes, the field shows the text then underscores, and the
// cursor is on the field's row between its first cell and the cell behind it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/field_editor.h"
#include "console/headless.h"
#include "platform/memory.h"

namespace {

constexpr std::size_t header_size = 4;

// The keys of the byte values 0 to 15; 8 and 13 stay Backspace and Enter.
constexpr ptm::KeyCode special_keys[16] = {
    ptm::key::right,     ptm::key::left,  ptm::key::home, ptm::key::end,
    ptm::key::ins,       ptm::key::del,   ptm::key::up,   ptm::key::down,
    ptm::key::backspace, ptm::key::tab,   ptm::key::f9,   ptm::key::f10,
    ptm::key::f11,       ptm::key::enter, ptm::key::f1,   ptm::key::page_down,
};

// Where the field stands and what it is given, read from the input.
struct Field {
  int max_len;    // as passed, possibly negative
  int limit;      // the cells of the field: max_len, or 0 when that is negative
  int column;     // of its first cell, counted from 0
  int row;        // counted from 0
  bool no_memory; // the editor's working buffer cannot be had
  std::string_view prefill;
};

// The state of one run: the field, the caller's buffer and the screen before the edit.
struct Run {
  Field field;
  char* out = nullptr;
  ptm::ScreenModel before;
};

Run run;

// Reports a broken promise of the editor and stops.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "field editor: %s\n", what);
  std::abort();
}

// Fills the screen with a pattern of characters and attributes that the edit must keep.
void draw_pattern() {
  constexpr std::uint8_t attributes[] = {ptm::attr_normal, ptm::attr_inverse, ptm::attr_bright};
  for (int row = 1; row <= ptm::screen_rows; ++row) {
    for (int column = 1; column <= ptm::screen_columns; ++column) {
      ptm::go_to(column, row);
      ptm::set_attribute(attributes[(row + column) % 3]);
      ptm::put_char(static_cast<std::uint8_t>(33 + (row * 7 + column * 3) % 94));
    }
  }
}

// Tells whether the cell at `row`, `column` belongs to the field.
bool in_field(int row, int column) {
  return row == run.field.row && column >= run.field.column &&
         column < run.field.column + run.field.limit;
}

// Checks what must hold whenever the editor waits for a key: the buffer terminated, every
// cell outside the field as before, the field showing the text then underscores in the
// attribute it was given, and the cursor inside it or on the cell behind it.
void check_screen() {
  const Field& f = run.field;
  const void* zero = std::memchr(run.out, 0, static_cast<std::size_t>(f.limit) + 1);
  if (zero == nullptr) {
    fail("the text is not terminated inside max_len + 1 bytes");
  }
  const auto len = static_cast<int>(static_cast<const char*>(zero) - run.out);
  const ptm::ScreenModel& now = ptm::screen_model();
  for (int row = 0; row < ptm::screen_rows; ++row) {
    for (int column = 0; column < ptm::screen_columns; ++column) {
      const ptm::Cell& cell = now.cells[row][column];
      const ptm::Cell& old = run.before.cells[row][column];
      if (!in_field(row, column)) {
        if (cell.ch != old.ch || cell.attr != old.attr) {
          fail("a cell outside the field changed");
        }
        continue;
      }
      const int k = column - f.column;
      const char shown = k < len ? run.out[k] : '_';
      if (cell.ch != static_cast<std::uint8_t>(shown) || cell.attr != run.before.attribute) {
        fail("the field does not show the text followed by underscores");
      }
    }
  }
  if (now.row != f.row || now.column < f.column || now.column > f.column + f.limit) {
    fail("the cursor left the field");
  }
}

// Reads the field's description from the first bytes of the input.
Field read_field(const std::uint8_t* data, std::size_t size) {
  Field f{};
  f.max_len = static_cast<std::int8_t>(data[0]) % 80; // -79 to 79
  f.limit = f.max_len > 0 ? f.max_len : 0;
  // The cell behind the field stays on the row.
  f.column = data[1] % (ptm::screen_columns - f.limit);
  f.row = data[2] % ptm::screen_rows;
  f.no_memory = (data[3] & 0x80) != 0;
  const std::size_t wanted = data[3] & 0x7F;
  const std::size_t left = size - header_size;
  f.prefill = std::string_view(reinterpret_cast<const char*>(data + header_size),
                               wanted < left ? wanted : left);
  return f;
}

// Turns the key bytes into KeyCodes.
std::vector<ptm::KeyCode> read_keys(const std::uint8_t* data, std::size_t size) {
  std::vector<ptm::KeyCode> keys;
  for (std::size_t i = 0; i < size; ++i) {
    keys.push_back(data[i] < 16 ? special_keys[data[i]] : data[i]);
  }
  return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < header_size) {
    return 0;
  }
  run = Run{};
  run.field = read_field(data, size);
  const Field& f = run.field;
  const std::size_t used = header_size + f.prefill.size();
  // When the script has run out, the headless keyboard answers Enter, which ends the edit.
  ptm::start_headless(read_keys(data + used, size - used), {false, check_screen});
  draw_pattern();
  ptm::go_to(f.column + 1, f.row + 1);
  ptm::set_attribute(data[2] & 1 ? ptm::attr_inverse : ptm::attr_normal);
  run.before = ptm::screen_model();
  // Exactly the bytes the caller must give, so that a write behind them is seen.
  std::vector<char> buffer(static_cast<std::size_t>(f.limit) + 1, '\x55');
  run.out = buffer.data();
  ptm::fail_allocation_at(f.no_memory ? 1 : 0);
  const std::int16_t result =
      ptm::edit_field(static_cast<std::int16_t>(f.max_len), f.prefill, run.out);
  ptm::fail_allocation_at(0);
  if (result == -1) {
    if (!f.no_memory || run.out[0] != '\0' || ptm::headless_stats().presents != 0) {
      fail("no working buffer, yet the edit went on or the text is not empty");
    }
    const ptm::ScreenModel& now = ptm::screen_model();
    if (std::memcmp(now.cells, run.before.cells, sizeof now.cells) != 0) {
      fail("no working buffer, yet the screen changed");
    }
  } else {
    check_screen();
    if (result != static_cast<std::int16_t>(std::strlen(run.out))) {
      fail("the result is not the length of the text");
    }
    if (ptm::screen_model().cursor_shape != ptm::CursorShape::normal) {
      fail("the edit ended with the insert cursor");
    }
  }
  ptm::stop_headless();
  return 0;
}
