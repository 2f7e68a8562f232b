// Code page 437 as Unicode: the glyph of every byte, the way back for typed characters, the
// encoding of text for the process's standard output; and the one case folding of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ptm {

// Returns the Unicode character shown for the code page 437 byte `c` (0x00 shows as a blank).
char32_t cp437_glyph(std::uint8_t c);
// Returns the code page 437 byte whose glyph is `u`, or -1 when code page 437 has none.
int cp437_from_unicode(char32_t u);
// Appends `u` to `out` as UTF-8.
void append_utf8(std::string& out, char32_t u);
// Returns `text` as the bytes for standard output: CR, LF, BS and BEL stay, every other
// control byte and every byte from 0x7F up becomes its glyph in UTF-8.
std::string stdout_bytes(std::string_view text);
// Reads the UTF-8 character at the start of `text` into `u`; returns its length in bytes, or 0
// when `text` is empty or does not begin with a character in its shortest form (overlong forms,
// surrogates and values above U+10FFFF are none).
std::size_t decode_utf8(std::string_view text, char32_t& u);
// Turns UTF-8 `text` into code page 437 bytes; returns false if a character has none, or the
// text is not UTF-8.
bool utf8_to_cp437(std::string_view text, std::string& out);
// Returns `c` with the letters a-z turned into A-Z; every other byte stays, whatever the
// locale says of case.
char ascii_upper(char c);
// Returns whether `a` and `b` are equal when the letters a-z count as A-Z; no other byte is
// folded, whatever the locale says of case.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

} // namespace ptm
