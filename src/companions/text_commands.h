// ptmres's commands on translations: the texts a PTMINSTL.RES puts in place of the built-in
// ones, as lines SLOT<TAB>TEXT or as a PO file; the PO template of the built-in texts; and a
// PTMINSTL.RES made from a text file of such lines or from a PO file.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "companions/command_line.h"
#include "companions/text_checks.h"
#include "reslib/resource_library.h"
#include "texts/message_table.h"

namespace ptm {

// The overrides of a library applied to the built-in texts, and which texts they replaced.
struct AppliedTexts {
  MessageTable table;
  std::array<bool, text_count> replaced{};
};

// Applies the "TEXT" and "FTXT" entries of `library` to the built-in texts in `applied` with the
// installer's own visitor; false when the walk broke off, the entries before it applied.
bool apply_texts(LibraryHandle library, AppliedTexts& applied);
// Returns the texts `applied` holds for the slots it replaced, in slot order.
std::vector<SlotText> replaced_texts(const AppliedTexts& applied);
// Returns `text` (code page 437) in normal form: CR, LF, TAB and backslash as \r, \n, \t and \\,
// every other byte as its glyph in UTF-8.
std::string normal_form(std::string_view text);
// Reads the TEXT part of a line (UTF-8 with the escapes \r \n \t \\ and \xNN) into `out` as code
// page 437; with `translit`, a character code page 437 lacks becomes its near form, and `notes`
// gets one line for each such character. Returns what is wrong with it, or an empty text.
std::string read_text_part(std::string_view text, std::string& out, bool translit = false,
                           std::vector<std::string>* notes = nullptr);
// Returns the bytes of a PTMINSTL.RES holding one entry per text of `texts`, "TEXT" for a slot
// and "FTXT" for a text of the second half, each with its terminating zero, in the order given.
std::string text_library_bytes(const std::vector<SlotText>& texts);

// ptmres texts FILE: the slots FILE replaces, in slot order, as the installer applies them.
int run_texts(const Invocation& invocation, Output& output);
// ptmres po FILE: the slots FILE replaces as a PO file of every slot something shows.
int run_po(const Invocation& invocation, Output& output);
// ptmres pot: the PO template of the built-in texts.
int run_pot(const Invocation& invocation, Output& output);
// ptmres build-texts [-f] [--translit] TEXTFILE OUT: a PTMINSTL.RES from the text file or PO
// file, new or (with -f) in place of OUT.
int run_build_texts(const Invocation& invocation, Output& output);

} // namespace ptm
