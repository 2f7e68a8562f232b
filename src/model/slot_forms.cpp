// The places of each slot: the fixed ones of the closing messages and the status line, the rest
// from the RUN TIME DEFAULTS item table; and the file names the formats are written with.
#include "model/slot_forms.h"

#include "console/console.h"
#include "model/defaults_items.h"
#include "model/driver_catalog.h"
#include "model/exe_block.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

// Returns the built-in width of slot `slot_number`.
int built_in_width(int slot_number) {
  return static_cast<int>(built_in_text(slot_number).size());
}

// Returns the index of the item labelled by `slot_number`, or -1.
int item_labelled(int slot_number) {
  for (int k = 0; k < defaults_item_count; ++k) {
    if (defaults_items[static_cast<std::size_t>(k)].label_slot == slot_number) {
      return k;
    }
  }
  return -1;
}

// Returns the value words of item `k`.
std::vector<int> words_of(int k) {
  const std::span<const int> words = value_word_slots(defaults_items[static_cast<std::size_t>(k)]);
  return std::vector<int>(words.begin(), words.end());
}

// Returns the place of the label `slot_number`: in front of the item it labels.
std::vector<SlotPlace> label_places(int slot_number) {
  const int k = item_labelled(slot_number);
  if (k < 0) {
    return {};
  }
  return {{.screen = SlotScreen::defaults_screen,
           .row = defaults_items[static_cast<std::size_t>(k)].row,
           .column = defaults_item_column,
           .after = words_of(k),
           .item = k}};
}

// Returns the places of the value word `slot_number`: behind the label of every item showing
// it.
std::vector<SlotPlace> word_places(int slot_number) {
  std::vector<SlotPlace> places;
  for (int k = 0; k < defaults_item_count; ++k) {
    const DefaultsItem& item = defaults_items[static_cast<std::size_t>(k)];
    for (int word : value_word_slots(item)) {
      if (word == slot_number) {
        places.push_back({.screen = SlotScreen::defaults_screen,
                          .row = item.row,
                          .column = defaults_item_column + built_in_width(item.label_slot),
                          .before = item.label_slot,
                          .item = k});
      }
    }
  }
  return places;
}

// Returns the place of the status line part `slot_number`: the parts stand one behind the other
// in slot order on the last row, from column 1.
std::vector<SlotPlace> status_places(int slot_number) {
  SlotPlace place{.screen = SlotScreen::every_screen, .row = screen_rows, .column = 1};
  for (const SlotRow& row : slot_table) {
    if (row.form != SlotForm::status_line) {
      continue;
    }
    if (row.number < slot_number) {
      place.column += built_in_width(row.number);
      place.before = row.number;
    } else if (row.number > slot_number && place.after.empty()) {
      place.after.push_back(row.number);
    }
  }
  return {place};
}

// Returns the places of the title `slot_number`: its row of the main menu, the kinds' rows in
// the order of their table behind the first; the first title then also the title bar.
std::vector<SlotPlace> title_places(int slot_number) {
  const SlotPlace bar{.screen = SlotScreen::every_screen, .row = 1, .column = title_bar_column};
  const auto on_menu = [](int row) {
    return SlotPlace{.screen = SlotScreen::main_menu, .row = row, .column = menu_title_column};
  };
  const int kinds_end = menu_first_row + 1 + static_cast<int>(driver_kind_count);
  switch (slot_number) {
    case slot::title_defaults:
      return {on_menu(menu_first_row), bar};
    case slot::title_abort:
      return {on_menu(kinds_end)};
    case slot::title_save:
      return {on_menu(kinds_end + 1)};
    default:
      break;
  }
  for (const DriverKindInfo& info : driver_kinds) {
    if (slot_of_key(info.title_key) == slot_number) {
      return {on_menu(menu_first_row + 1 + static_cast<int>(info.kind))};
    }
  }
  return {};
}

// Returns the places of a line of the size notice: one row each, from the top left.
std::vector<SlotPlace> notice_places(int slot_number) {
  return {{.screen = SlotScreen::small_terminal,
           .row = slot_number == slot::notice_size ? 1 : 2,
           .column = 1}};
}

} // namespace

std::vector<SlotPlace> slot_places(int slot_number) {
  const SlotRow* row = slot_row(slot_number);
  if (row == nullptr) {
    return {};
  }
  switch (row->screen) {
    case SlotScreen::standard_output:
    case SlotScreen::standard_error:
    case SlotScreen::journal_line:
      return {{.screen = row->screen}};
    case SlotScreen::driver_screens:
      return {{.screen = row->screen, .row = screen_rows, .column = 1}};
    case SlotScreen::every_screen:
      return row->form == SlotForm::banner
                 ? std::vector<SlotPlace>{{.screen = row->screen, .row = 1, .column = 1}}
                 : status_places(slot_number);
    case SlotScreen::defaults_screen:
      return row->form == SlotForm::label ? label_places(slot_number) : word_places(slot_number);
    case SlotScreen::main_menu:
      return title_places(slot_number);
    case SlotScreen::driver_list:
      return {{.screen = row->screen, .row = driver_list_row, .column = driver_name_column}};
    case SlotScreen::small_terminal:
      return notice_places(slot_number);
    case SlotScreen::nowhere:
      break;
  }
  return {};
}

std::string_view format_argument(int slot_number) {
  switch (slot_form(slot_number)) {
    case SlotForm::format_with_file:
      return exe_file_name;
    case SlotForm::format_with_library:
      return main_library_name;
    default:
      return {};
  }
}

std::string expanded_text(int slot_number, std::string_view text) {
  switch (slot_form(slot_number)) {
    case SlotForm::format_with_file:
    case SlotForm::format_with_library:
      return expand_name(text, format_argument(slot_number));
    case SlotForm::line:
      return std::string(text) + "\r\n";
    case SlotForm::banner:
      return expand_numbers(text, {banner_major, banner_minor});
    case SlotForm::size_notice:
      // As on a terminal one column short: the sizes take the room they take then.
      return slot_number == slot::notice_size
                 ? expand_numbers(
                       text, {screen_columns, screen_rows - 1, screen_columns - 1, screen_rows - 1})
                 : std::string(text);
    default:
      return std::string(text);
  }
}

} // namespace ptm
