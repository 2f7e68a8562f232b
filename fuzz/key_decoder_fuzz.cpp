// Fuzz target of the key decoding: the input's first byte picks a terminal type, the rest is
// what the terminal sent. The bytes go through curses' decoding (keypad, the program's key
// variants and Esc delay, on a screen whose input is a pipe) and then through the program's
// own (decode_read_key, as the terminal backend calls it). Every result must be a KeyCode of
// the key table or nothing, and a control code must come from a control byte of the input,
// never from a typed glyph.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace {

// Terminal types whose descriptions Debian always has; they send their keys differently.
constexpr const char* terminal_types[] = {
    "xterm-256color", "screen", "linux", "rxvt-unicode", "vt220", "tmux-256color", "vt100"};

constexpr std::size_t longest_input = 4096; // well inside what a pipe holds unread

// The extended keys of the key table: scan code times 256.
constexpr ptm::KeyCode extended_keys[] = {
    ptm::key::f1,   ptm::key::f2,    ptm::key::f3,   ptm::key::f4,   ptm::key::f5,
    ptm::key::f6,   ptm::key::f7,    ptm::key::f8,   ptm::key::f9,   ptm::key::f10,
    ptm::key::f11,  ptm::key::f12,   ptm::key::home, ptm::key::up,   ptm::key::page_up,
    ptm::key::left, ptm::key::right, ptm::key::end,  ptm::key::down, ptm::key::page_down,
    ptm::key::ins,  ptm::key::del,
};

// A curses screen of one terminal type, reading from the descriptor `input`.
struct PipeScreen {
  SCREEN* screen;
  int input;
};

// Makes a screen for every terminal type that can be loaded; its output goes nowhere.
std::vector<PipeScreen> make_screens() {
  std::setlocale(LC_ALL, "C.UTF-8");
  ::unsetenv("ESCDELAY");
  std::vector<PipeScreen> screens;
  for (const char* type : terminal_types) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      std::abort();
    }
    ::close(ends[1]);
    std::FILE* in = ::fdopen(ends[0], "r");
    std::FILE* out = std::fopen("/dev/null", "w");
    SCREEN* screen = in != nullptr && out != nullptr ? newterm(type, out, in) : nullptr;
    if (screen == nullptr) {
      continue;
    }
    set_term(screen);
    ptm::set_key_modes();
    wtimeout(stdscr, 100); // as the terminal backend waits
    screens.push_back({screen, ends[0]});
  }
  if (screens.empty()) {
    std::abort();
  }
  return screens;
}

// Tells whether `bytes` hold `byte`.
bool holds(std::string_view bytes, char byte) {
  return bytes.find(byte) != std::string_view::npos;
}

// Tells whether `k` is a KeyCode the bytes sent can give: an extended key of the table (sent
// as a sequence, so after an Esc), a character code, or a control code whose control byte
// was sent.
bool possible_key(ptm::KeyCode k, std::string_view bytes) {
  if (k >= 0x100) {
    for (ptm::KeyCode extended : extended_keys) {
      if (k == extended) {
        return holds(bytes, '\x1b');
      }
    }
    return false;
  }
  switch (k) {
    case ptm::key::backspace:
      return holds(bytes, '\x08') || holds(bytes, '\x7f');
    case ptm::key::enter:
      return holds(bytes, '\r') || holds(bytes, '\n') || holds(bytes, '\x1b');
    default:
      return k >= 0x20 || holds(bytes, static_cast<char>(k));
  }
}

// Gives the screen's input descriptor a fresh pipe holding `bytes` and nothing more to come.
void send_to(const PipeScreen& screen, std::string_view bytes) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0 || ::dup2(ends[0], screen.input) < 0) {
    std::abort();
  }
  ::close(ends[0]);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(ends[1], bytes.data() + done, bytes.size() - done);
    if (put <= 0) {
      std::abort();
    }
    done += static_cast<std::size_t>(put);
  }
  ::close(ends[1]);
}

// Returns how many bytes wait unread in the pipe of `fd`.
int unread_bytes(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<PipeScreen> screens = make_screens();
  if (size < 1 || size > longest_input + 1) {
    return 0;
  }
  const PipeScreen& screen = screens[data[0] % screens.size()];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  set_term(screen.screen);
  send_to(screen, bytes);
  // Every read takes at least one byte, or gives back what an earlier one put back.
  const std::size_t most_reads = 2 * bytes.size() + 8;
  for (std::size_t reads = 0;; ++reads) {
    if (reads > most_reads) {
      std::abort(); // the decoding went round in circles
    }
    wint_t value = 0;
    const int result = wget_wch(stdscr, &value);
    if (result == ERR) {
      if (unread_bytes(screen.input) == 0) {
        break;
      }
      continue; // a malformed character; the rest is still to come
    }
    const ptm::KeyCode k = ptm::decode_read_key(result, value);
    if (k != 0 && !possible_key(k, bytes)) {
      std::fprintf(stderr, "key %#x is no key of the table for this input\n", k);
      std::abort();
    }
  }
  flushinp(); // what an unfinished read keeps is no part of the next input
  return 0;
}
