// Key decoding: one table from curses key codes to KeyCode, the control characters by rule,
// printable characters through code page 437, Esc followed by a digit as Alt+digit, control
// sequences nobody named and mouse reports read whole and dropped, and the modes and extra
// sequences curses decodes with.
#define NCURSES_WIDECHAR 1
#include "terminal/keys.h"

#include <curses.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace ptm {
namespace {

struct KeyMapping {
  int curses_key;
  KeyCode code;
};

constexpr KeyMapping key_table[] = {
    {KEY_BACKSPACE, key::backspace},
    {KEY_ENTER, key::enter},
    {KEY_F(1), key::f1},
    {KEY_F(2), key::f2},
    {KEY_F(3), key::f3},
    {KEY_F(4), key::f4},
    {KEY_F(5), key::f5},
    {KEY_F(6), key::f6},
    {KEY_F(7), key::f7},
    {KEY_F(8), key::f8},
    {KEY_F(9), key::f9},
    {KEY_F(10), key::f10},
    {KEY_F(11), key::f11},
    {KEY_F(12), key::f12},
    {KEY_HOME, key::home},
    {KEY_UP, key::up},
    {KEY_PPAGE, key::page_up},
    {KEY_LEFT, key::left},
    {KEY_RIGHT, key::right},
    {KEY_END, key::end},
    {KEY_DOWN, key::down},
    {KEY_NPAGE, key::page_down},
    {KEY_IC, key::ins},
    {KEY_DC, key::del},
    // The keypad's corners, and the names some terminal types give Home and End.
    {KEY_A1, key::home},
    {KEY_A3, key::page_up},
    {KEY_C1, key::end},
    {KEY_C3, key::page_down},
    {KEY_FIND, key::home},
    {KEY_SELECT, key::end},
    {KEY_LL, key::end}, // "home down", the name the mach console gives its End key
};

struct KeyVariant {
  const char* sequence;
  int curses_key;
};

// What terminals commonly send for these keys, whatever their terminfo entry says: the VT220
// and xterm sequences of Home, End, Insert, Delete, Page Up, Page Down and F1 to F12, and the
// application-mode ones of Home, End and F1 to F4. They let the keys work where the entry has
// other sequences for them or none (vt100 gives F5 to F10 the keypad's and names no Insert,
// Delete, Page Up or Page Down; ansi names hardly a key) and the terminal sends these.
constexpr KeyVariant key_variants[] = {
    {"\x1b[1~", KEY_HOME},   {"\x1b[2~", KEY_IC},     {"\x1b[3~", KEY_DC},
    {"\x1b[4~", KEY_END},    {"\x1b[5~", KEY_PPAGE},  {"\x1b[6~", KEY_NPAGE},
    {"\x1b[H", KEY_HOME},    {"\x1b[F", KEY_END},     {"\x1bOH", KEY_HOME},
    {"\x1bOF", KEY_END},     {"\x1bOP", KEY_F(1)},    {"\x1bOQ", KEY_F(2)},
    {"\x1bOR", KEY_F(3)},    {"\x1bOS", KEY_F(4)},    {"\x1b[11~", KEY_F(1)},
    {"\x1b[12~", KEY_F(2)},  {"\x1b[13~", KEY_F(3)},  {"\x1b[14~", KEY_F(4)},
    {"\x1b[15~", KEY_F(5)},  {"\x1b[17~", KEY_F(6)},  {"\x1b[18~", KEY_F(7)},
    {"\x1b[19~", KEY_F(8)},  {"\x1b[20~", KEY_F(9)},  {"\x1b[21~", KEY_F(10)},
    {"\x1b[23~", KEY_F(11)}, {"\x1b[24~", KEY_F(12)},
};

// The same keys held with Shift, Alt or Ctrl, as xterm sends them: ESC [ number ; m final,
// where m is 1 plus the modifier bits (Shift 1, Alt 2, Ctrl 4, Meta 8). The key table has no
// codes for modified keys, so one is taken as the key alone: Ctrl+Left moves left as Left
// does, Shift+F3 is F3. Where the entry names a modified key (xterm's give Ctrl+Left a key of
// its own, and Shift+F3 is their F15), that key keeps the entry's meaning, which is none here.
struct ModifiedKey {
  const char* number;
  char final;
  int curses_key;
};

constexpr ModifiedKey modified_keys[] = {
    {"1", '~', KEY_HOME},   {"2", '~', KEY_IC},     {"3", '~', KEY_DC},    {"4", '~', KEY_END},
    {"5", '~', KEY_PPAGE},  {"6", '~', KEY_NPAGE},  {"11", '~', KEY_F(1)}, {"12", '~', KEY_F(2)},
    {"13", '~', KEY_F(3)},  {"14", '~', KEY_F(4)},  {"15", '~', KEY_F(5)}, {"17", '~', KEY_F(6)},
    {"18", '~', KEY_F(7)},  {"19", '~', KEY_F(8)},  {"20", '~', KEY_F(9)}, {"21", '~', KEY_F(10)},
    {"23", '~', KEY_F(11)}, {"24", '~', KEY_F(12)}, {"1", 'A', KEY_UP},    {"1", 'B', KEY_DOWN},
    {"1", 'C', KEY_RIGHT},  {"1", 'D', KEY_LEFT},   {"1", 'H', KEY_HOME},  {"1", 'F', KEY_END},
    {"1", 'P', KEY_F(1)},   {"1", 'Q', KEY_F(2)},   {"1", 'R', KEY_F(3)},  {"1", 'S', KEY_F(4)},
};

constexpr int first_modifier = 2; // Shift
constexpr int last_modifier = 16; // Shift, Alt, Ctrl and Meta

// Returns the KeyCode of a curses key code, or 0 for a key the program has no use for.
KeyCode decode_curses_key(std::uint32_t value) {
  for (const KeyMapping& m : key_table) {
    if (static_cast<std::uint32_t>(m.curses_key) == value) {
      return m.code;
    }
  }
  return 0;
}

// Returns the KeyCode of a character: the control keys by their codes, anything else as its
// code page 437 byte, 0 when code page 437 has none or gives it a control code's byte.
KeyCode decode_character(std::uint32_t ch) {
  if (ch == 0x7F || ch == 0x08) {
    return key::backspace;
  }
  if (ch == '\r' || ch == '\n') {
    return key::enter;
  }
  if (ch < 0x20) {
    return static_cast<KeyCode>(ch); // Tab, Esc, Ctrl+letter; NUL (Ctrl+Space) stays 0
  }
  // A glyph of a control code (the left arrow is 27, the note 13) is a character typed or
  // pasted; taken as its byte it would act as Esc, Enter or another key that was not pressed.
  const int byte = cp437_from_unicode(static_cast<char32_t>(ch));
  return byte >= 0x20 ? static_cast<KeyCode>(byte) : 0;
}

// Teaches curses `sequence` as `curses_key` unless the terminal's entry gives it a meaning:
// that meaning holds, even another key's (a terminal whose F11 sends what others send for F9).
void teach_sequence(const char* sequence, int curses_key) {
  if (key_defined(sequence) == 0) {
    define_key(sequence, curses_key);
  }
}

// Reads the bytes of the position of a mouse report in the form xterm sends without the SGR
// mode (ESC [ M, then three bytes each 32 plus the button, column and row), so that they are not
// taken as typed text. Each is waited for as long as curses waits within a key's sequence; one
// that cannot be part of a report (a control byte, a key) is put back and ends it.
void skip_mouse_position() {
  const int delay = wgetdelay(stdscr);
  wtimeout(stdscr, get_escdelay());
  for (int k = 0; k < 3; ++k) {
    wint_t ch = 0;
    const int r = wget_wch(stdscr, &ch);
    if (r == OK && ch < 0x20) {
      unget_wch(static_cast<wchar_t>(ch));
    } else if (r == KEY_CODE_YES) {
      ungetch(static_cast<int>(ch));
    }
    if (r != OK || ch < 0x20) {
      break;
    }
  }
  wtimeout(stdscr, delay);
}

// Reads the rest of a control sequence whose start (ESC [, ESC O, a mouse key) has been read,
// by ECMA-48's grammar: parameter and intermediate bytes (0x20 to 0x3F) up to one final byte (0x40
// to 0x7E). A parameter after an intermediate is read on to the final byte too, as terminals' own
// parsers do. Each byte is waited for as long as curses waits within a key's sequence; a sequence
// cut short by that pause, or by something that cannot belong to it (put back, to be read as what
// it is), is dropped as well, so no part of one is ever taken as typed text. Returns the final
// byte of a sequence that had nothing before it, 0 for any other.
wint_t skip_control_sequence() {
  const int delay = wgetdelay(stdscr);
  wtimeout(stdscr, get_escdelay());
  wint_t ch = 0;
  int r = wget_wch(stdscr, &ch);
  const bool bare = !(r == OK && ch >= 0x20 && ch <= 0x3F);
  while (r == OK && ch >= 0x20 && ch <= 0x3F) {
    r = wget_wch(stdscr, &ch);
  }
  const bool ended = r == OK && ch >= 0x40 && ch <= 0x7E;
  if (r == OK && !ended) {
    unget_wch(static_cast<wchar_t>(ch));
  } else if (r == KEY_CODE_YES) {
    ungetch(static_cast<int>(ch));
  }
  wtimeout(stdscr, delay);
  return ended && bare ? ch : 0;
}

// How the terminal's entry names the start of a mouse report as its mouse key: as ESC [ M,
// whose report goes on with three bytes of position; as the start of a control sequence (xterm's
// ESC [ <, whose report goes on to a final byte); or not at all.
enum class MouseKey { none, position_follows, sequence_follows };

// Returns how the terminal's entry names its mouse key.
MouseKey mouse_key() {
  const char* start = tigetstr("kmous");
  if (start == nullptr || start == reinterpret_cast<const char*>(-1) || *start == '\0') {
    return MouseKey::none;
  }
  if (std::strcmp(start, "\x1b[M") == 0) {
    return MouseKey::position_follows;
  }
  const char last = start[std::strlen(start) - 1];
  return last >= 0x20 && last <= 0x3F ? MouseKey::sequence_follows : MouseKey::none;
}

} // namespace

KeyCode decode_key(bool is_key_code, std::uint32_t value) {
  return is_key_code ? decode_curses_key(value) : decode_character(value);
}

KeyCode decode_alt_key(std::uint32_t ch) {
  if (ch == '0') {
    return key::f10;
  }
  if (ch >= '1' && ch <= '9') {
    return static_cast<KeyCode>(key::f1 + (ch - '1') * 0x100);
  }
  return 0;
}

void set_key_modes() {
  if (std::getenv("ESCDELAY") == nullptr) {
    set_escdelay(25);
  }
  keypad(stdscr, TRUE);
  for (const KeyVariant& v : key_variants) {
    teach_sequence(v.sequence, v.curses_key);
  }
  for (const ModifiedKey& m : modified_keys) {
    for (int modifier = first_modifier; modifier <= last_modifier; ++modifier) {
      char sequence[16];
      std::snprintf(sequence, sizeof sequence, "\x1b[%s;%d%c", m.number, modifier, m.final);
      teach_sequence(sequence, m.curses_key);
    }
  }
}

KeyCode decode_read_key(int result, std::uint32_t value) {
  if (result == ERR) {
    return 0;
  }
  if (result == KEY_CODE_YES && value == KEY_MOUSE) {
    // The program takes no mouse input: the rest of the report is read and dropped.
    switch (mouse_key()) {
      case MouseKey::position_follows:
        skip_mouse_position();
        break;
      case MouseKey::sequence_follows:
        skip_control_sequence();
        break;
      case MouseKey::none:
        break;
    }
    return 0;
  }
  if (result != OK || value != 27) {
    return decode_key(result == KEY_CODE_YES, value);
  }
  // Esc: what came with it is read at once, without waiting.
  const int delay = wgetdelay(stdscr);
  wtimeout(stdscr, 0);
  wint_t next = 0;
  const int r = wget_wch(stdscr, &next);
  KeyCode decoded = key::esc;
  if (r == OK) {
    if (const KeyCode alt = decode_alt_key(next); alt != 0) {
      decoded = alt;
    } else if (next == '[' || next == 'O') {
      // ESC [ M alone begins a mouse report whose position follows as three bytes.
      if (skip_control_sequence() == 'M' && next == '[') {
        skip_mouse_position();
      }
      decoded = 0;
    } else {
      unget_wch(static_cast<wchar_t>(next));
    }
  } else if (r == KEY_CODE_YES) {
    ungetch(static_cast<int>(next));
  }
  wtimeout(stdscr, delay);
  return decoded;
}

} // namespace ptm
