// The one table of the message slots as the installer uses them: each slot's key (the name
// translators know it by), the form its text must keep, and the places it is shown in, with
// the room it has there. Labels and value words take their places from the RUN TIME DEFAULTS
// item table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ptm {

enum class SlotForm : std::uint8_t {
  format_with_file,    // printed on standard output with PTM.EXE in place of its %s
  format_with_library, // shown on the status line with PTM.RES in place of its %s
  line,                // printed on standard output, a line end behind it
  text,                // written at the cursor as it stands
  label,               // a label of the RUN TIME DEFAULTS screen
  value_word,          // a value word of the RUN TIME DEFAULTS screen
  status_line,         // a part of the status line of every screen
  unused,              // nothing shows it
};

enum class SlotScreen : std::uint8_t {
  standard_output, // a closing message, after the screen is given back
  every_screen,    // the frame: main menu, RUN TIME DEFAULTS and the driver screens
  defaults_screen, // the RUN TIME DEFAULTS screen
  driver_screens,  // the status line of the two driver screens
};

// One place a slot's text is shown.
struct SlotPlace {
  SlotScreen screen;
  int row = 0;              // screen row; 0 on standard output
  int column = 0;           // where the text starts with the built-in texts
  int before = -1;          // the slot written right before it on the row, which moves it
  std::vector<int> after{}; // the slots one of which follows it on the row
  int item = -1;            // the RUN TIME DEFAULTS item it belongs to
};

// Returns the form of slot `slot_number`; unused for a number that is no slot.
SlotForm slot_form(int slot_number);
// Returns the key of slot `slot_number`: the name of its slot constant ("updated"), after
// "word." for a value word ("word.yes"), or "label." and the name of the setting it labels
// ("label.page_delay"); empty for a slot nothing shows.
std::string slot_key(int slot_number);
// Returns the slot whose key is `key`, or -1.
int slot_of_key(std::string_view key);
// Returns when the installer shows slot `slot_number` ("when PTM.EXE cannot be opened"), for
// the closing messages and the status line; empty for labels, value words and unused slots.
std::string_view slot_occasion(int slot_number);
// Returns the places slot `slot_number` is shown in, by row; none for a slot nothing shows.
std::vector<SlotPlace> slot_places(int slot_number);
// Returns the file name a format slot puts in place of its %s (PTM.EXE or PTM.RES), or an
// empty text for a slot that is no format.
std::string_view format_argument(int slot_number);
// Returns `text`, the text of slot `slot_number`, as the installer writes it: a format with its
// file name in place of its first %s (and % for %%), a line with its line end behind it, any
// other text as it stands.
std::string expanded_text(int slot_number, std::string_view text);

} // namespace ptm
