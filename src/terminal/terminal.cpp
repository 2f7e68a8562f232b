// The terminal backend: ncursesw on /dev/tty (so standard output stays free for the closing
// message), presenting the screen model, reading keys, following resizes and Ctrl+Z, and
// giving the terminal back whole, also after a crash.
#define NCURSES_WIDECHAR 1
#include "terminal/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/backend.h"
#include "platform/signals.h"
#include "terminal/crash_restore.h"
#include "terminal/keys.h"
#include "terminal/terminal_cursor.h"
#include "terminal/terminal_draw.h"
#include "terminal/terminal_layout.h"

namespace ptm {
namespace {

// How long a wait for a key sleeps before it looks at the signal flags again, in ms.
constexpr int key_poll_ms = 100;

struct Terminal {
  SCREEN* screen = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  int fd = -1;
  bool too_small = false; // the size notice is showing instead of the screen
  CursorControl cursor;
};

Terminal terminal;

// Returns a terminfo string capability, or an empty string when the terminal has none.
std::string capability(const char* name) {
  const char* s = tigetstr(name);
  return s != nullptr && s != reinterpret_cast<const char*>(-1) ? std::string(s) : std::string();
}

// Draws the model (or the size notice) and the cursor, and sends what changed. The cursor goes
// to its place also while hidden, for screen readers; a cursor to hide is hidden before the
// drawing and one to show is shown after it, so it is not seen jumping.
void terminal_present() {
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  const ScreenModel& model = screen_model();
  const TerminalLayout layout = terminal_layout(model, columns, rows);
  if (!layout.fits) {
    terminal.too_small = true;
    show_cursor(terminal.cursor, terminal.fd, false, CursorShape::normal);
    draw_size_notice(columns, rows);
    refresh();
    return;
  }
  if (terminal.too_small) {
    terminal.too_small = false;
    erase();
  }
  if (!layout.cursor_visible) {
    show_cursor(terminal.cursor, terminal.fd, false, model.cursor_shape);
  }
  draw_model(model, layout);
  move(layout.cursor_row, layout.cursor_column);
  refresh();
  if (layout.cursor_visible) {
    show_cursor(terminal.cursor, terminal.fd, true, model.cursor_shape);
  }
}

// Draws everything again from scratch: after a resize or a suspension the terminal's screen
// cannot be trusted.
void redraw_whole() {
  clearok(curscr, TRUE);
  forget_cursor(terminal.cursor);
  terminal_present();
}

// Gives the terminal back for Ctrl+Z, stops, and takes it again when continued.
void suspend_terminal() {
  endwin();
  restore_cursor_style(terminal.cursor, terminal.fd);
  suspend_process();
  redraw_whole();
}

// Treats a terminal that has gone away (its window closed) as the hangup signal it is, so
// the run ends instead of reading nothing forever.
void note_hangup() {
  struct pollfd p {};
  p.fd = terminal.fd;
  p.events = POLLIN;
  if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    note_signal(SIGHUP);
  }
}

// Presents the screen and waits for a key the program knows; 0 when a terminating signal
// is pending.
KeyCode terminal_wait_key() {
  terminal_present();
  for (;;) {
    if (signal_pending()) {
      return 0;
    }
    if (take_suspend_request()) {
      suspend_terminal();
      continue;
    }
    wint_t ch = 0;
    const int r = wget_wch(stdscr, &ch);
    if (r == KEY_CODE_YES && ch == KEY_RESIZE) {
      redraw_whole();
      continue;
    }
    if (r == ERR) {
      note_hangup();
      continue; // a timeout or a signal
    }
    if (terminal.too_small) {
      continue; // keys pressed while only the notice shows mean nothing
    }
    const KeyCode k = decode_read_key(r, ch);
    if (k != 0) {
      return k;
    }
  }
}

void terminal_bell() {
  ::beep();
}

// Closes what open_terminal opened, in any state it got to.
void close_terminal_files() {
  if (terminal.screen != nullptr) {
    delscreen(terminal.screen);
  }
  if (terminal.out != nullptr) {
    std::fclose(terminal.out);
  } else if (terminal.fd >= 0) {
    ::close(terminal.fd);
  }
  if (terminal.in != nullptr) {
    std::fclose(terminal.in);
  }
  terminal = Terminal{};
}

void terminal_release() {
  disarm_crash_restore();
  endwin();
  restore_cursor_style(terminal.cursor, terminal.fd);
  remove_suspend_handler();
  close_terminal_files();
}

const ConsoleBackend terminal_backend = {terminal_wait_key, terminal_present, terminal_bell,
                                         terminal_release};

// Returns the bytes that give the user's terminal back: plain attributes, a normal visible
// cursor of the user's style, the user's screen.
std::string reset_bytes() {
  return capability("sgr0") + capability("cnorm") + cursor_style_reset(terminal.cursor) +
         capability("rmcup");
}

// Turns output flow control off, so Ctrl+S and Ctrl+Q arrive as keys like every other
// Ctrl+letter instead of freezing the screen; curses keeps these modes across a suspend and
// gives the user's own back on release.
void keys_without_flow_control() {
  struct termios modes {};
  if (::tcgetattr(terminal.fd, &modes) != 0) {
    return;
  }
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  if (::tcsetattr(terminal.fd, TCSANOW, &modes) == 0) {
    def_prog_mode();
  }
}

// Sets the modes and key sequences of the freshly taken terminal.
void set_modes() {
  cbreak();
  noecho();
  nonl();
  keys_without_flow_control();
  set_key_modes();
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  wtimeout(stdscr, key_poll_ms);
  terminal.cursor = cursor_control(capability("Ss"), capability("Se"));
}

// Where the reasons take their words from; nullptr: the layer's own.
TerminalRefusalWords refusal_words = nullptr;

// Returns the reason for `refusal` with `detail`.
std::string refusal_reason(TerminalRefusal refusal, const std::string& detail) {
  if (refusal_words != nullptr) {
    return refusal_words(refusal, detail);
  }
  switch (refusal) {
    case TerminalRefusal::no_tty:
      return "cannot open the terminal /dev/tty: " + detail;
    case TerminalRefusal::unknown_type:
      return "cannot use the terminal type " + detail;
    case TerminalRefusal::no_cursor:
      break;
  }
  return "cannot use the terminal type " + detail + ": it cannot place the cursor";
}

// Returns the terminal type as the reasons name it.
std::string terminal_type() {
  const char* type = std::getenv("TERM");
  return type != nullptr && *type != '\0' ? type : "(none)";
}

} // namespace

void prepare_locale() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

void set_terminal_refusal_words(TerminalRefusalWords words) {
  refusal_words = words;
}

bool open_terminal(std::string& reason) {
  terminal = Terminal{};
  terminal.fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (terminal.fd < 0) {
    reason = refusal_reason(TerminalRefusal::no_tty, std::strerror(errno));
    return false;
  }
  struct termios saved {};
  const bool have_modes = ::tcgetattr(terminal.fd, &saved) == 0;
  const int in_fd = ::fcntl(terminal.fd, F_DUPFD_CLOEXEC, 0);
  terminal.out = ::fdopen(terminal.fd, "w");
  terminal.in = in_fd >= 0 ? ::fdopen(in_fd, "r") : nullptr;
  if (terminal.out == nullptr || terminal.in == nullptr) {
    reason = refusal_reason(TerminalRefusal::no_tty, std::strerror(errno));
    if (terminal.in == nullptr && in_fd >= 0) {
      ::close(in_fd);
    }
    close_terminal_files();
    return false;
  }
  install_suspend_handler(); // before newterm, so curses leaves Ctrl+Z to us
  terminal.screen = newterm(nullptr, terminal.out, terminal.in);
  if (terminal.screen == nullptr) {
    reason = refusal_reason(TerminalRefusal::unknown_type, terminal_type());
    remove_suspend_handler();
    close_terminal_files();
    return false;
  }
  set_term(terminal.screen);
  if (capability("cup").empty()) {
    // Without cursor addressing no screen can be drawn: give the terminal back as it was.
    endwin();
    reason = refusal_reason(TerminalRefusal::no_cursor, terminal_type());
    remove_suspend_handler();
    close_terminal_files();
    return false;
  }
  set_modes();
  if (have_modes) {
    const std::string reset = reset_bytes();
    arm_crash_restore(terminal.fd, saved, reset.data(), reset.size());
  }
  attach_backend(&terminal_backend);
  return true;
}

} // namespace ptm
