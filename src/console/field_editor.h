// The single-line field editor: a text typed in place at the cursor, inside a field of fixed
// length shown as underscores, started from an initial text fed in as keystrokes.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace ptm {

// Edits a text of at most `max_len` characters in the field that starts at the cursor, in the
// current attribute, until Enter. `prefill` is taken first as if typed (up to its end or its
// first zero byte); `out` (at least `max_len` + 1 bytes) receives the zero-terminated result.
// Returns the length of the result, or -1 with `out` empty and nothing drawn when no working
// buffer can be had.
std::int16_t edit_field(std::int16_t max_len, std::string_view prefill, char* out);
// Tells whether the field editor takes the key `k` as a character of the text (the code page
// 437 bytes 32 to 255); every other key edits, moves or is ignored.
bool field_takes(KeyCode k);

} // namespace ptm
