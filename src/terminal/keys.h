// Terminal keys as KeyCode values: the decoding of what curses reads, kept free of any
// terminal so it can be checked with a table, and the key sequences curses is taught.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace ptm {

// Returns the KeyCode of one item read from the terminal: a curses key code when
// `is_key_code`, else a Unicode character; 0 when the key means nothing to the program.
KeyCode decode_key(bool is_key_code, std::uint32_t value);
// Returns the KeyCode of Esc followed at once by the character `ch`: Alt+1..Alt+9 give F1..F9
// and Alt+0 gives F10; 0 for any other character.
KeyCode decode_alt_key(std::uint32_t ch);
// Sets the current curses screen to decode keys as the program does: the keypad's sequences,
// their common variants (with and without modifiers) where the terminal's entry gives those
// no meaning of its own, and a short Esc delay unless the user chose one in ESCDELAY.
void set_key_modes();
// Returns the KeyCode of what one wget_wch on stdscr gave (`result` its return value, `value`
// the character or key code it stored): after an Esc, a digit that came with it at once makes
// Alt+digit, a control sequence (ESC [ or ESC O) is read to its end and means nothing, and
// anything else that came is put back for the next read; a mouse report is read to its end
// too. 0 for ERR and for a key that means nothing to the program.
KeyCode decode_read_key(int result, std::uint32_t value);

} // namespace ptm
