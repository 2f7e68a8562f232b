// What a translator needs to know of each slot, in words, from the installer's table of slot
// forms and places: for the comments of the PO template and the slot list of ptminstl.res(5).
#pragma once

#include <string>
#include <vector>

namespace ptm {

// Returns the name of the form of slot `slot`: "format with file", "label", ...
const char* form_name(int slot);
// Returns where and when slot `slot` is shown, as a sentence.
std::string place_note(int slot);
// Returns how much room the text of slot `slot` has there, as a sentence.
std::string room_note(int slot);
// Returns what the text of slot `slot` must keep beyond its room (conversions, line ends,
// blanks that matter), as a sentence; empty when nothing.
std::string form_note(int slot);
// Returns the notes of slot `slot` as lines of at most `width` characters.
std::vector<std::string> slot_note_lines(int slot, std::size_t width);
// Returns the texts something shows, by number, the slots and then the second half: the ones a
// translation may replace.
std::vector<int> shown_slots();

} // namespace ptm
