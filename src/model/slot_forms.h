// The places each message slot is shown in, with the room it has there, and the text the
// installer writes for each form: the slot table's rows with what only the model knows, the
// RUN TIME DEFAULTS item table (where labels and value words stand) and the file names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "texts/slot_table.h"

namespace ptm {

// The main menu: its first title's row, each title's column behind its key.
constexpr int menu_first_row = 10;
constexpr int menu_title_column = 9;
// The column of the title in the title bar of every screen.
constexpr int title_bar_column = 60;
// The driver screens: the row of "None", the first entry, and the column of its name behind the
// mark and a blank.
constexpr int driver_list_row = 3;
constexpr int driver_name_column = 6;

// One place a slot's text is shown.
struct SlotPlace {
  SlotScreen screen;
  int row = 0;              // screen row; 0 on standard output
  int column = 0;           // where the text starts with the built-in texts
  int before = -1;          // the slot written right before it on the row, which moves it
  std::vector<int> after{}; // the slots one of which follows it on the row
  int item = -1;            // the RUN TIME DEFAULTS item it belongs to
};

// Returns the places slot `slot_number` is shown in, by row; none for a slot nothing shows.
std::vector<SlotPlace> slot_places(int slot_number);
// Returns the file name a format slot puts in place of its %s (PTM.EXE or PTM.RES), or an
// empty text for a slot that is no format.
std::string_view format_argument(int slot_number);
// Returns `text`, the text of slot `slot_number`, as the installer writes it: a format with its
// file name in place of its first %s (and % for %%), a line with its line end behind it, the
// banner with the version, the notice's first line with the sizes of a terminal one column
// short, any other text as it stands.
std::string expanded_text(int slot_number, std::string_view text);

} // namespace ptm
