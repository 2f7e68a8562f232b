// The console operations over the screen model, and the routing of the console's standard
// output: into the grid while a terminal is held, to the process's standard output otherwise.
#include "console/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <string>

#include "console/backend.h"
#include "console/format.h"
#include "platform/cp437.h"
#include "platform/signals.h"

namespace ptm {
namespace {

ScreenModel model;
const ConsoleBackend* backend = nullptr;
InterruptHandler interrupt_handler = nullptr;

// Writes all of `bytes` to the process's standard output, giving up on an error. A write cut
// short by a signal goes on, unless that signal is one that ends the run: then the run must
// end even when the reader of a full pipe never reads again.
void write_fd1(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = retry_interrupted([&] { return ::write(1, bytes, count); });
    if (n <= 0) {
      return;
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

StdoutSink stdout_sink = write_fd1;

// Moves the cursor one cell on; past column 80 to the next row, past row 25 off the screen,
// where further output is dropped.
void advance() {
  if (++model.column >= screen_columns) {
    model.column = 0;
    ++model.row;
  }
}

// Tells whether the cursor is still on the screen (output past the last cell is dropped).
bool cursor_on_screen() {
  return model.row < screen_rows;
}

// Puts `c` in the cell under the cursor in the current attribute and moves on.
void store(std::uint8_t c) {
  model.cursor_visible = true;
  if (!cursor_on_screen()) {
    return;
  }
  model.cells[model.row][model.column] = Cell{c, model.attribute};
  advance();
}

// Moves the cursor one cell left, never past column 1.
void step_left() {
  model.cursor_visible = true;
  if (cursor_on_screen() && model.column > 0) {
    --model.column;
  }
}

// Teletype output into the grid: CR to column 1, LF down a row, BS one cell left, BEL rings.
void teletype(std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (c == '\r') {
      model.column = 0;
    } else if (c == '\n') {
      if (model.row < screen_rows) {
        ++model.row;
      }
    } else if (c == '\b') {
      step_left();
    } else if (c == 7) {
      if (backend != nullptr) {
        backend->bell();
      }
    } else {
      store(c);
    }
  }
}

} // namespace

const ScreenModel& screen_model() {
  return model;
}

void reset_screen_model() {
  model = ScreenModel{};
}

void set_attribute(std::uint8_t attribute) {
  model.attribute = attribute;
}

void clear_screen() {
  for (auto& row : model.cells) {
    for (auto& cell : row) {
      cell = Cell{' ', model.attribute};
    }
  }
  model.column = 0;
  model.row = 0;
  model.cursor_visible = true;
}

void go_to(int column, int row) {
  if (column < 1 || column > screen_columns || row < 1 || row > screen_rows) {
    return;
  }
  model.column = column - 1;
  model.row = row - 1;
  model.cursor_visible = true;
}

void clear_to_eol() {
  if (!cursor_on_screen()) {
    return;
  }
  for (int c = model.column; c < screen_columns; ++c) {
    model.cells[model.row][c] = Cell{' ', model.attribute};
  }
}

int console_write(std::string_view text) {
  for (char ch : text) {
    store(static_cast<std::uint8_t>(ch));
  }
  return static_cast<int>(text.size());
}

int console_print(const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  format_text(text, format, args);
  va_end(args);
  return console_write(text);
}

int console_write_clipped(std::string_view text, int last_row) {
  const int end_row = last_row < screen_rows ? last_row : screen_rows;
  std::size_t room = 0;
  if (cursor_on_screen() && model.row < end_row) {
    room = static_cast<std::size_t>((end_row - 1 - model.row) * screen_columns + screen_columns -
                                    model.column);
  }
  return console_write(text.substr(0, room));
}

void put_char(std::uint8_t c) {
  if (c == 8) {
    step_left();
  } else {
    store(c);
  }
}

int write_stdout(std::string_view text) {
  if (terminal_held()) {
    teletype(text);
  } else {
    const std::string bytes = stdout_bytes(text);
    stdout_sink(bytes.data(), bytes.size());
  }
  return static_cast<int>(text.size());
}

int print_stdout(const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  format_text(text, format, args);
  va_end(args);
  return write_stdout(text);
}

void beep() {
  // Standard output carries no bell of the program's own once the terminal is given back.
  if (terminal_held()) {
    write_stdout("\a");
  }
}

KeyCode read_key() {
  for (;;) {
    if (const int signal_number = take_pending_signal(); signal_number != 0) {
      if (interrupt_handler != nullptr) {
        interrupt_handler(signal_number);
      }
    }
    if (backend == nullptr) {
      return key::f9;
    }
    const KeyCode k = backend->wait_key();
    if (k != 0) {
      return k;
    }
  }
}

void present_screen() {
  if (backend != nullptr) {
    backend->present();
  }
}

void hide_cursor() {
  model.cursor_visible = false;
}

void set_normal_cursor() {
  model.cursor_shape = CursorShape::normal;
}

void set_insert_cursor() {
  model.cursor_shape = CursorShape::insert;
}

void attach_backend(const ConsoleBackend* b) {
  backend = b;
}

bool terminal_held() {
  return backend != nullptr;
}

void release_terminal() {
  if (backend != nullptr) {
    const ConsoleBackend* b = backend;
    backend = nullptr;
    b->release();
  }
}

void set_stdout_sink(StdoutSink sink) {
  stdout_sink = sink != nullptr ? sink : write_fd1;
}

void set_interrupt_handler(InterruptHandler handler) {
  interrupt_handler = handler;
}

} // namespace ptm
