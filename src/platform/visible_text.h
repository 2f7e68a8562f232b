// Text fit to be shown in a message on a terminal, whatever it holds: nothing in it can move the
// cursor, send an escape sequence, join the characters around it or hide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ptm {

// Returns `byte` as \xNN, with lower-case hex digits.
std::string byte_escape(std::uint8_t byte);
// Tells whether `u` shows nothing of its own: a control character (C0, DEL, C1), a combining
// mark, a zero-width or format character, a line or paragraph separator, a Hangul filler.
bool invisible_character(char32_t u);
// Returns `text` with its UTF-8 characters as they are, every invisible one as \u{XXXX} (upper
// case hex, at least four digits) and every byte that is not UTF-8 as \xNN.
std::string visible_text(std::string_view text);

} // namespace ptm
