// Characters named for a translator: by code point and Unicode name ("U+202F NARROW NO-BREAK
// SPACE"), controls as such, and the near form code page 437 has for one it lacks.
#pragma once

#include <string>
#include <string_view>

namespace ptm {

// One row of the table of Unicode names.
struct CharacterName {
  char32_t code;
  const char* name;
};

// Returns `u` as "U+XXXX NAME", or "U+XXXX" for a character the table has no name of, or
// "control character U+XXXX" for a control.
std::string character_name(char32_t u);
// Returns the near form of `u` that code page 437 has, as UTF-8 whose every character has a
// code page 437 byte (our own choices first, then the transliteration of the C library's
// iconv); empty when there is none.
std::string near_form(char32_t u);
// Returns the near form `form` as a message names it: a single character by its name, more
// characters quoted ("...").
std::string near_form_name(std::string_view form);
// Turns the UTF-8 character `ch` (one character or one byte that is not UTF-8) into its code
// page 437 byte, appended to `out`; with `translit`, a character code page 437 lacks becomes
// its near form, and `note` says which. Returns what keeps it from converting, or an empty text.
std::string character_bytes(std::string_view ch, bool translit, std::string& out,
                            std::string& note);

} // namespace ptm
