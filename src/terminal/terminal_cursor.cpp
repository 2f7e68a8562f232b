// Cursor visibility through curs_set and cursor shape through Ss, each sent only on change.
#define NCURSES_WIDECHAR 1
#include "terminal/terminal_cursor.h"

#include <curses.h>
#include <unistd.h>

namespace ptm {
namespace {

// Writes `bytes` to terminal `fd` as a whole, giving up on an error.
void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

// Returns Ss expanded for `style`.
std::string style_bytes(const CursorControl& control, int style) {
  const char* s = tiparm(control.style_set.c_str(), style);
  return s != nullptr ? std::string(s) : std::string();
}

// Sets the curses visibility level `level`, through the steps it needs.
void set_visibility(CursorControl& control, int level) {
  int levels[2];
  const int count = visibility_steps(control.visibility, level, levels);
  for (int i = 0; i < count; ++i) {
    curs_set(levels[i]);
  }
  control.visibility = level;
}

} // namespace

CursorControl cursor_control(std::string style_set, std::string style_reset) {
  CursorControl control;
  control.style_set = std::move(style_set);
  control.style_reset = std::move(style_reset);
  return control;
}

int visibility_steps(int from, int to, int levels[2]) {
  if (from == to) {
    return 0;
  }
  int count = 0;
  if (to == 2 && from != 1) {
    levels[count++] = 1;
  }
  levels[count++] = to;
  return count;
}

void show_cursor(CursorControl& control, int fd, bool visible, CursorShape shape) {
  const bool insert = shape == CursorShape::insert;
  if (!visible) {
    set_visibility(control, 0);
    return;
  }
  if (control.style_set.empty()) {
    set_visibility(control, insert ? 2 : 1);
    return;
  }
  set_visibility(control, 1);
  const int style = insert ? style_block : style_underline;
  if (style != control.style) {
    write_all(fd, style_bytes(control, style));
    control.style = style;
  }
}

void forget_cursor(CursorControl& control) {
  control.visibility = -1;
  control.style = -1;
}

std::string cursor_style_reset(const CursorControl& control) {
  if (control.style_set.empty()) {
    return std::string();
  }
  // Without Se, style 0 is the terminal's default.
  return !control.style_reset.empty() ? control.style_reset : style_bytes(control, 0);
}

void restore_cursor_style(CursorControl& control, int fd) {
  if (control.style >= 0) {
    write_all(fd, cursor_style_reset(control));
  }
  forget_cursor(control);
}

} // namespace ptm
