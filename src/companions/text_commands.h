// ptmres's commands on translations: the texts a PTMINSTL.RES puts in place of the built-in
// ones, and a PTMINSTL.RES made from a text file of lines SLOT<TAB>TEXT.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "companions/command_line.h"

namespace ptm {

// One text of a translation: its slot and its code page 437 bytes, without the terminator.
struct SlotText {
  int slot;
  std::string text;
};

// Returns `text` (code page 437) in normal form: CR, LF, TAB and backslash as \r, \n, \t and \\,
// every other byte as its glyph in UTF-8.
std::string normal_form(std::string_view text);
// Reads the TEXT part of a line (UTF-8 with the escapes \r \n \t \\ and \xNN) into `out` as code
// page 437; returns what is wrong with it, or an empty text.
std::string read_text_part(std::string_view text, std::string& out);
// Returns the bytes of a PTMINSTL.RES holding one "TEXT" entry per text of `texts`, each with
// its terminating zero, in the order given.
std::string text_library_bytes(const std::vector<SlotText>& texts);

// ptmres texts FILE: the slots FILE replaces, in slot order, as the installer applies them.
int run_texts(const Invocation& invocation, Output& output);
// ptmres build-texts TEXTFILE OUT: a new PTMINSTL.RES from the text file.
int run_build_texts(const Invocation& invocation, Output& output);

} // namespace ptm
