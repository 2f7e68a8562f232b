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
// Teaches curses the common variants of the function and cursor key sequences; needs a
// terminal taken by curses.
void define_key_variants();

} // namespace ptm
