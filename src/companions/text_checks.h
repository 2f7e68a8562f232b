// The checks of a translation, whatever file it comes from: what keeps a text out of a
// PTMINSTL.RES (errors) and what a translator would want to know before shipping it
// (warnings), both by the installer's table of slot forms and places.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "companions/command_line.h"

namespace ptm {

// One text of a translation: its slot, its code page 437 bytes without the terminator, and
// the line of the file it was given on (0 when it comes from no file).
struct SlotText {
  int slot = 0;
  std::string text;
  std::size_t line = 0;
};

// What the checks found in one text.
struct TextFinding {
  std::size_t text = 0; // index into the texts checked
  bool error = false;   // the text cannot go into a PTMINSTL.RES
  std::string what;
};

// Returns "slot N (KEY)", or "slot N" for a slot nothing shows, or "text N (KEY)" for a text of
// the second half, to name a text in messages.
std::string slot_name(int slot);
// Returns what the checks find in `texts`, by text and in the order of the checks: each text
// in the places its slot is shown in, with the other texts of `texts` (a later one for a slot
// over an earlier one) and the built-in ones around it.
std::vector<TextFinding> check_texts(const std::vector<SlotText>& texts);
// Reports `findings` on `texts` of the file `file` as "FILE:LINE: what" errors and
// "FILE:LINE: warning: what" warnings; returns whether none of them is an error.
bool report_findings(const std::vector<SlotText>& texts, const std::vector<TextFinding>& findings,
                     const std::string& file, Output& output);

} // namespace ptm
