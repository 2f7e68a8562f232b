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

} // namespace

std::vector<SlotPlace> slot_places(int slot_number) {
  const SlotRow* row = slot_row(slot_number);
  if (row == nullptr) {
    return {};
  }
  switch (row->screen) {
    case SlotScreen::standard_output:
      return {{.screen = row->screen}};
    case SlotScreen::driver_screens:
      return {{.screen = row->screen, .row = screen_rows, .column = 1}};
    case SlotScreen::every_screen:
      return status_places(slot_number);
    case SlotScreen::defaults_screen:
      return row->form == SlotForm::label ? label_places(slot_number) : word_places(slot_number);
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
    default:
      return std::string(text);
  }
}

} // namespace ptm
