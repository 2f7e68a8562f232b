// The text console: an 80x25 grid of code page 437 cells with attributes, one cursor shared
// with the console's standard output, and the keyboard as KeyCode values. Screens draw only
// through these operations; a backend (the terminal, or the headless one of the tests)
// presents the grid and supplies the keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ptm {

// A key: the character code for ordinary keys, the scan code times 256 for extended keys.
using KeyCode = std::uint16_t;

namespace key {
constexpr KeyCode backspace = 8;
constexpr KeyCode tab = 9;
constexpr KeyCode enter = 13;
constexpr KeyCode esc = 27;
constexpr KeyCode f1 = 0x3B00;
constexpr KeyCode f2 = 0x3C00;
constexpr KeyCode f3 = 0x3D00;
constexpr KeyCode f4 = 0x3E00;
constexpr KeyCode f5 = 0x3F00;
constexpr KeyCode f6 = 0x4000;
constexpr KeyCode f7 = 0x4100;
constexpr KeyCode f8 = 0x4200;
constexpr KeyCode f9 = 0x4300;
constexpr KeyCode f10 = 0x4400;
constexpr KeyCode f11 = 0x8500;
constexpr KeyCode f12 = 0x8600;
constexpr KeyCode home = 0x4700;
constexpr KeyCode up = 0x4800;
constexpr KeyCode page_up = 0x4900;
constexpr KeyCode left = 0x4B00;
constexpr KeyCode right = 0x4D00;
constexpr KeyCode end = 0x4F00;
constexpr KeyCode down = 0x5000;
constexpr KeyCode page_down = 0x5100;
constexpr KeyCode ins = 0x5200;
constexpr KeyCode del = 0x5300;
} // namespace key

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

constexpr std::uint8_t attr_normal = 0x07;
constexpr std::uint8_t attr_inverse = 0x70;
constexpr std::uint8_t attr_bright = 0x0F;

enum class CursorShape : std::uint8_t { normal, insert };

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = attr_normal;
};

// The authoritative screen: what every backend presents.
struct ScreenModel {
  Cell cells[screen_rows][screen_columns];
  int column = 0; // cursor, counted from 0
  int row = 0;
  std::uint8_t attribute = attr_normal;
  bool cursor_visible = true;
  CursorShape cursor_shape = CursorShape::normal;
};

// The one screen of the program, for backends and tests to read.
const ScreenModel& screen_model();

// Makes `attribute` the current attribute.
void set_attribute(std::uint8_t attribute);
// Blanks every cell in the current attribute and moves the cursor to column 1, row 1.
void clear_screen();
// Moves the cursor to `column`, `row` (counted from 1); a position off the screen is ignored.
void go_to(int column, int row);
// Blanks the cells from the cursor to column 80 in the current attribute; the cursor stays.
void clear_to_eol();
// Writes text formatted with %s %u %d %c (flags, width, precision) at the cursor in the
// current attribute; returns the number of characters written. Formats are the program's own.
int console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes `text` unformatted at the cursor; returns the number of characters written.
int console_write(std::string_view text);
// Writes `text` unformatted at the cursor as far as column 80 of `last_row` (counted from 1)
// and drops the rest; returns the number of characters written.
int console_write_clipped(std::string_view text, int last_row);
// Writes one character at the cursor; 8 moves the cursor one cell left instead, never past
// column 1, and writes nothing.
void put_char(std::uint8_t c);
// Writes formatted text to the console's standard output: while a terminal is held it lands in
// the grid at the shared cursor (CR, LF and BS as on a teletype), otherwise on the process's
// standard output as UTF-8 glyphs. Returns the number of characters written.
int print_stdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes `text` unformatted to the console's standard output; returns its length.
int write_stdout(std::string_view text);
// Sounds the bell (character 7 to the console's standard output).
void beep();
// Presents the screen, waits for a key and returns it.
KeyCode read_key();
// Presents the screen now, without waiting for a key.
void present_screen();
// Hides the cursor until the next operation that places it.
void hide_cursor();
// Sets the cursor to the normal (underline) shape.
void set_normal_cursor();
// Sets the cursor to the insert (block) shape.
void set_insert_cursor();

// Resets the grid to blank cells in attribute 7 with the cursor at column 1, row 1.
void reset_screen_model();

} // namespace ptm
