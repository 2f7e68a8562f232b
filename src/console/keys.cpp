// Key decoding: one table from curses key codes to KeyCode, the control characters by rule,
// printable characters through code page 437, Esc followed by a digit as Alt+digit, and the
// modes and extra sequences curses decodes with.
#define NCURSES_WIDECHAR 1
#include "console/keys.h"

#include <curses.h>

#include <cstdlib>

#include "console/cp437.h"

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
// and xterm sequences of Home, End and F1 to F10, and the application-mode ones of F1 to F4.
// They let F1 to F10 work where the entry has other sequences for them (vt100 gives F5 to F10
// the keypad's) and the terminal sends these.
constexpr KeyVariant key_variants[] = {
    {"\x1b[1~", KEY_HOME},  {"\x1b[4~", KEY_END},   {"\x1b[H", KEY_HOME},   {"\x1b[F", KEY_END},
    {"\x1bOH", KEY_HOME},   {"\x1bOF", KEY_END},    {"\x1bOP", KEY_F(1)},   {"\x1bOQ", KEY_F(2)},
    {"\x1bOR", KEY_F(3)},   {"\x1bOS", KEY_F(4)},   {"\x1b[11~", KEY_F(1)}, {"\x1b[12~", KEY_F(2)},
    {"\x1b[13~", KEY_F(3)}, {"\x1b[14~", KEY_F(4)}, {"\x1b[15~", KEY_F(5)}, {"\x1b[17~", KEY_F(6)},
    {"\x1b[18~", KEY_F(7)}, {"\x1b[19~", KEY_F(8)}, {"\x1b[20~", KEY_F(9)}, {"\x1b[21~", KEY_F(10)},
};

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
  // A sequence the terminal's entry already decodes keeps the entry's meaning, which may be
  // another key's (a terminal whose F11 sends what others send for F9).
  for (const KeyVariant& v : key_variants) {
    if (key_defined(v.sequence) == 0) {
      define_key(v.sequence, v.curses_key);
    }
  }
}

KeyCode decode_read_key(int result, std::uint32_t value) {
  if (result == ERR) {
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
  wtimeout(stdscr, delay);
  if (r == OK) {
    if (const KeyCode alt = decode_alt_key(next); alt != 0) {
      return alt;
    }
    unget_wch(static_cast<wchar_t>(next));
  } else if (r == KEY_CODE_YES) {
    ungetch(static_cast<int>(next));
  }
  return key::esc;
}

} // namespace ptm
