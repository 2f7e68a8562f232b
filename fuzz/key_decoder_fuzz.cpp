// Fuzz target of the key decoding: the input's first byte picks a terminal type, the rest is
// what the terminal sent. The bytes go through curses' decoding (keypad, the program's key
// variants and Esc delay, on a screen whose input is a pipe) and then through the program's
// own (decode_read_key, as the terminal backend calls it). Every result must be a KeyCode of
// the key table or nothing, a control code must come from a control byte of the input, never
// from a typed glyph, and no byte of a complete control sequence (ESC [ or ESC O by ECMA-48's
// grammar) that the entry does not name as a key, nor of a mouse report's position behind
// ESC [ M, may come through as a typed character.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/keys.h"

namespace {

// Terminal types whose descriptions Debian always has; they send their keys differently.
constexpr const char* terminal_types[] = {
    "xterm-256color", "screen", "linux", "rxvt-unicode", "vt220", "tmux-256color", "vt100", "ansi"};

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

// Returns the length of the key the current screen's entry (with the program's variants)
// names at the start of `bytes`, as curses matches it, the shortest first; 0 when none.
std::size_t named_key_length(std::string_view bytes) {
  std::string prefix;
  for (char byte : bytes) {
    if (byte == '\0') {
      return 0;
    }
    prefix += byte;
    const int found = key_defined(prefix.c_str());
    if (found > 0) {
      return prefix.size();
    }
    if (found == 0) {
      return 0;
    }
  }
  return 0; // a key's start, cut off
}

// Returns the length of the complete control sequence at the start of `bytes`: ESC [ or ESC O,
// parameter and intermediate bytes, a final byte; 0 when there is none.
std::size_t control_sequence_length(std::string_view bytes) {
  if (bytes.size() < 3 || bytes[0] != '\x1b' || (bytes[1] != '[' && bytes[1] != 'O')) {
    return 0;
  }
  for (std::size_t k = 2; k < bytes.size(); ++k) {
    const auto byte = static_cast<unsigned char>(bytes[k]);
    if (byte >= 0x40 && byte <= 0x7E) {
      return k + 1;
    }
    if (byte < 0x20 || byte > 0x3F) {
      return 0;
    }
  }
  return 0;
}

// Returns the length of the mouse report's position behind ESC [ M at the start of `bytes`: 3
// when three printable ASCII bytes follow it, 0 otherwise.
std::size_t mouse_position_length(std::string_view bytes) {
  if (bytes.size() < 6 || bytes.substr(0, 3) != "\x1b[M") {
    return 0;
  }
  for (std::size_t k = 3; k < 6; ++k) {
    if (bytes[k] < 0x20 || bytes[k] > 0x7E) {
      return 0;
    }
  }
  return 3;
}

// Returns the printable ASCII bytes of `bytes` that may come through as typed characters, in
// order: all but those of complete control sequences and of the position of a mouse report
// behind ESC [ M. A key the entry names is passed over as curses does, for it may end before the
// grammar says (rxvt's Shift+Delete, ESC [ 3 $) or after (the linux console's F1, ESC [ [ A);
// what follows it may come through.
std::string typable_bytes(std::string_view bytes) {
  std::string typable;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::string_view rest = bytes.substr(at);
    if (rest[0] == '\x1b') {
      const std::size_t key = named_key_length(rest);
      const std::size_t sequence = key == 0 ? control_sequence_length(rest) : 0;
      const std::size_t length = key != 0 ? key : sequence != 0 ? sequence : 1;
      at += length + (length == 3 ? mouse_position_length(rest) : 0);
      continue;
    }
    if (rest[0] >= 0x20 && rest[0] <= 0x7E) {
      typable += rest[0];
    }
    ++at;
  }
  return typable;
}

// Tells whether `bytes` are all whole UTF-8 characters. After a malformed one, curses reads an
// unknown stretch of what follows as part of it (an Esc and most of a long control sequence
// behind it are lost, and its last bytes come as characters), which no decoding above curses
// can see; the typed characters are checked only for input without one.
bool well_formed(std::string_view bytes) {
  std::mbstate_t state{};
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = std::mbrtowc(nullptr, bytes.data() + at, bytes.size() - at, &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
      return false;
    }
    at += length == 0 ? 1 : length;
  }
  return true;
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
  // The typed ASCII characters must be found in this, in order.
  const bool check_typed = well_formed(bytes);
  const std::string typable = typable_bytes(bytes);
  std::size_t typed = 0;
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
    if (check_typed && k >= 0x20 && k <= 0x7E) {
      typed = typable.find(static_cast<char>(k), typed);
      if (typed == std::string::npos) {
        std::fprintf(stderr, "character %#x came from a control sequence\n", k);
        std::abort();
      }
      ++typed;
    }
  }
  flushinp(); // what an unfinished read keeps is no part of the next input
  return 0;
}
