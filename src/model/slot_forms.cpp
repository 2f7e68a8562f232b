// The table of slot forms and keys, and the places of each slot: the fixed ones of the closing
// messages and the status line, the rest from the RUN TIME DEFAULTS item table.
#include "model/slot_forms.h"

#include <array>

#include "console/console.h"
#include "model/defaults_items.h"
#include "model/driver_catalog.h"
#include "model/exe_block.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

struct SlotRule {
  SlotForm form;
  const char* key;           // nullptr for a label, keyed by its setting, and for unused slots
  const char* occasion = ""; // when it is shown, where that is not a screen's layout
};

using F = SlotForm;

// Entry n is slot n.
constexpr std::array<SlotRule, message_slot_count> slot_rules = {{
    {F::format_with_file, "updated", "when F10 at the main menu has saved the settings"},
    {F::format_with_file, "update_error", "when saving the settings into PTM.EXE failed"},
    {F::unused, nullptr},
    {F::line, "aborted", "when F9 at the main menu (or Ctrl+C) ends the run unsaved"},
    {F::format_with_file, "wrong_version", "when PTM.EXE is of another version"},
    {F::format_with_file, "block_not_found", "when PTM.EXE holds no block of settings"},
    {F::format_with_file, "exe_not_found", "when PTM.EXE cannot be opened"},
    {F::status_line, "status_first", "on every screen"},
    {F::status_line, "status_second", "on every screen"},
    {F::unused, nullptr},
    {F::label, nullptr}, // 10: default_printer
    {F::label, nullptr},
    {F::label, nullptr},
    {F::label, nullptr},
    {F::label, nullptr},
    {F::label, nullptr},
    {F::label, nullptr},
    {F::label, nullptr},
    {F::label, nullptr},
    {F::label, nullptr},
    {F::label, nullptr}, // 20: image_memory
    {F::label, nullptr},
    {F::label, nullptr},
    {F::unused, nullptr},
    {F::unused, nullptr},
    {F::value_word, "no"},
    {F::value_word, "yes"},
    {F::value_word, "none"},
    {F::value_word, "new_file"},
    {F::value_word, "open"},
    {F::value_word, "about"},
    {F::label, nullptr}, // 31: menu_type
    {F::value_word, "pull_down"},
    {F::value_word, "drop_down"},
    {F::value_word, "view"},
    {F::value_word, "details"},
    {F::label, nullptr}, // 36: macbinary_header
    {F::label, nullptr},
    {F::label, nullptr},
    {F::label, nullptr},
    {F::label, nullptr},
    {F::label, nullptr},
    {F::label, nullptr}, // 42: export_path
    {F::format_with_library, "write_error", "when the driver cannot be written into PTM.RES"},
    {F::format_with_library, "read_error", "when the driver cannot be read from its library"},
    {F::format_with_library, "memory_error", "when there is no memory to hold the driver"},
    {F::format_with_library, "resource_error", "when the driver is not in its library"},
    {F::text, "wait", "while a driver is installed"},
}};

constexpr const char* label_prefix = "label.";
constexpr const char* word_prefix = "word.";

// Tells whether `slot_number` is a slot.
bool is_slot(int slot_number) {
  return slot_number >= 0 && slot_number < message_slot_count;
}

// Returns the built-in width of slot `slot_number`.
int built_in_width(int slot_number) {
  return static_cast<int>(slot_text(default_message_table(), slot_number).size());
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

} // namespace

SlotForm slot_form(int slot_number) {
  return is_slot(slot_number) ? slot_rules[static_cast<std::size_t>(slot_number)].form
                              : SlotForm::unused;
}

std::string slot_key(int slot_number) {
  if (slot_form(slot_number) == SlotForm::label) {
    const int k = item_labelled(slot_number);
    return k >= 0 ? label_prefix + std::string(defaults_items[static_cast<std::size_t>(k)].name)
                  : std::string();
  }
  const char* key =
      is_slot(slot_number) ? slot_rules[static_cast<std::size_t>(slot_number)].key : nullptr;
  if (key == nullptr) {
    return {};
  }
  return (slot_form(slot_number) == SlotForm::value_word ? word_prefix : "") + std::string(key);
}

int slot_of_key(std::string_view key) {
  if (key.empty()) {
    return -1;
  }
  for (int n = 0; n < message_slot_count; ++n) {
    if (slot_key(n) == key) {
      return n;
    }
  }
  return -1;
}

std::string_view slot_occasion(int slot_number) {
  return is_slot(slot_number) ? slot_rules[static_cast<std::size_t>(slot_number)].occasion : "";
}

std::vector<SlotPlace> slot_places(int slot_number) {
  const int status_row = screen_rows;
  switch (slot_form(slot_number)) {
    case SlotForm::format_with_file:
    case SlotForm::line:
      return {{.screen = SlotScreen::standard_output}};
    case SlotForm::format_with_library:
    case SlotForm::text:
      return {{.screen = SlotScreen::driver_screens, .row = status_row, .column = 1}};
    case SlotForm::status_line:
      if (slot_number == slot::status_first) {
        return {{.screen = SlotScreen::every_screen,
                 .row = status_row,
                 .column = 1,
                 .after = {slot::status_second}}};
      }
      return {{.screen = SlotScreen::every_screen,
               .row = status_row,
               .column = 1 + built_in_width(slot::status_first),
               .before = slot::status_first}};
    case SlotForm::label: {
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
    case SlotForm::value_word:
      return word_places(slot_number);
    case SlotForm::unused:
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
