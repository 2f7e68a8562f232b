// Text between the companions and the world: code page 437 bytes written as their glyphs in
// UTF-8, UTF-8 read back through the inverse of the glyph table, and arguments made safe to
// quote in a message. None of it depends on the locale.
#pragma once

#include <string>
#include <string_view>

namespace ptm {

// Returns the code page 437 bytes `text` as UTF-8, every byte as its glyph: 0x01-0x1F and 0x7F
// as their graphics, 0x80-0xFF as code page 437 has them, 0xFF as a no-break space.
std::string glyph_text(std::string_view text);
// Turns the UTF-8 `text` into code page 437 bytes in `out`; false when it is not UTF-8 or holds
// a character with no code page 437 byte.
bool cp437_text(std::string_view text, std::string& out);
// Returns what keeps the UTF-8 `text` from turning into code page 437: its first character
// with no code page 437 byte, or its first byte that is not UTF-8; empty when nothing does.
std::string conversion_problem(std::string_view text);
// Returns the length of the UTF-8 character that starts `text` (1 for a byte that starts none,
// 0 for an empty text), so a text can be taken a character at a time.
std::size_t utf8_length(std::string_view text);
// Returns `arg` fit to be quoted in a message: its UTF-8 characters as they are, invisible ones
// (controls, combining marks, zero-width and format characters) as \u{XXXX}, bytes that are not
// UTF-8 as \xNN; cut after 80 characters with "..." behind them.
std::string printable(std::string_view arg);
// Returns `text` with the blanks and tabs at both ends taken off.
std::string_view trim_blanks(std::string_view text);

} // namespace ptm
