// The text slots of the installer as one table, one row per slot: its number, its form, the key
// translators know it by, its built-in text, the screen it is shown on and when. The message
// table, the slot names, the limits of the overrides, the slot forms and places, the item
// labels, the PO template and the checks of translations are all taken from it; a new slot is a
// new row here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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
  nowhere,         // an unused slot
};

// One slot. A label's key is "label." and the name of the setting it labels, a value word's
// "word." and its name; the settings showing a value word are told by the item table.
struct SlotRow {
  int number;
  SlotForm form;
  std::string_view key;      // empty for an unused slot
  std::string_view text;     // the built-in text
  SlotScreen screen;         // where it is shown
  std::string_view occasion; // when it is shown, where that is not a screen's layout
};

constexpr std::string_view label_key_prefix = "label.";
constexpr std::string_view word_key_prefix = "word.";

namespace slot_rows {

using F = SlotForm;
using S = SlotScreen;

// A closing message, written on standard output when the run ends.
constexpr SlotRow closing(int n, F form, std::string_view key, std::string_view text,
                          std::string_view occasion) {
  return {n, form, key, text, S::standard_output, occasion};
}
// A part of the status line of the frame.
constexpr SlotRow status_part(int n, std::string_view key, std::string_view text) {
  return {n, F::status_line, key, text, S::every_screen, "on every screen"};
}
// A line of the status line of a driver screen.
constexpr SlotRow driver_line(int n, F form, std::string_view key, std::string_view text,
                              std::string_view occasion) {
  return {n, form, key, text, S::driver_screens, occasion};
}
// A label of a setting on the RUN TIME DEFAULTS screen.
constexpr SlotRow label(int n, std::string_view key, std::string_view text) {
  return {n, F::label, key, text, S::defaults_screen, ""};
}
// A value word on the RUN TIME DEFAULTS screen.
constexpr SlotRow word(int n, std::string_view key, std::string_view text) {
  return {n, F::value_word, key, text, S::defaults_screen, ""};
}
// A slot nothing shows.
constexpr SlotRow unused(int n) {
  return {n, F::unused, "", "", S::nowhere, ""};
}

// The slots, row n holding slot n. Slot 7 draws an up-down arrow (0x17) and an Enter key
// (0x11 0xC4 0xD9) in the status line.
inline constexpr auto table = std::to_array<SlotRow>({
    closing(0, F::format_with_file, "updated", "%s updated.\r\n",
            "when F10 at the main menu has saved the settings"),
    closing(1, F::format_with_file, "update_error", "Update error - %s is corrupted.\r\n",
            "when saving the settings into PTM.EXE failed"),
    unused(2),
    closing(3, F::line, "aborted", "Aborted",
            "when F9 at the main menu (or Ctrl+C) ends the run unsaved"),
    closing(4, F::format_with_file, "wrong_version", "Incorrect installer version.\r\n",
            "when PTM.EXE is of another version"),
    closing(5, F::format_with_file, "block_not_found", "Error locating configuration block.\r\n",
            "when PTM.EXE holds no block of settings"),
    closing(6, F::format_with_file, "exe_not_found", "Error locating %s.\r\n",
            "when PTM.EXE cannot be opened"),
    status_part(7, "status_first", "   \x17 moves, \x11\xC4\xD9 toggles or "),
    status_part(8, "status_second", "edits, F9 aborts, F10 saves changes"),
    unused(9),
    label(10, "label.default_printer", "           Default printer:"),
    label(11, "label.printer_port", "              Printer port:"),
    label(12, "label.page_delay", "      Page delay (seconds):"),
    label(13, "label.show_export_results", "       Show export results:"),
    label(14, "label.right_mouse_function", "      Right mouse function:"),
    label(15, "label.prompt_before_kill", "        Prompt before kill:"),
    label(16, "label.beep_when_done", "            Beep when done:"),
    label(17, "label.startup_function", "          Startup function:"),
    label(18, "label.gallery_extension", "         Gallery extension:"),
    label(19, "label.save_screen_type", " File type for save screen:"),
    label(20, "label.image_memory", "              Image memory:"),
    label(21, "label.drive_map", "                 Drive map:"),
    label(22, "label.pub_path", "           Path to PUB.RES:"),
    unused(23),
    unused(24),
    word(25, "word.no", " NO  "),
    word(26, "word.yes", " YES "),
    word(27, "word.none", " NONE  "),
    word(28, "word.new_file", " NEW   "),
    word(29, "word.open", " OPEN  "),
    word(30, "word.about", " ABOUT "),
    label(31, "label.menu_type", "                 Menu type:"),
    word(32, "word.pull_down", " PULL DOWN "),
    word(33, "word.drop_down", " DROP DOWN "),
    word(34, "word.view", " VIEW      "),
    word(35, "word.details", " DETAILS   "),
    label(36, "label.macbinary_header", "          Macbinary header:"),
    label(37, "label.iff_compression", "       IFF/LBM compression:"),
    label(38, "label.compress_tiff", "       Compress TIFF files:"),
    label(39, "label.expand_grey_tiff", "    Expand grey TIFF files:"),
    label(40, "label.create_grey_tiff", "    Create grey TIFF files:"),
    label(41, "label.export_type", "       Default export type:"),
    label(42, "label.export_path", "       Default export path:"),
    driver_line(43, F::format_with_library, "write_error", "Write error",
                "when the driver cannot be written into PTM.RES"),
    driver_line(44, F::format_with_library, "read_error", "Read error",
                "when the driver cannot be read from its library"),
    driver_line(45, F::format_with_library, "memory_error", "Memory error",
                "when there is no memory to hold the driver"),
    driver_line(46, F::format_with_library, "resource_error", "Resource error",
                "when the driver is not in its library"),
    driver_line(47, F::text, "wait", "Wait...", "while a driver is installed"),
});

} // namespace slot_rows

// The one table of the slots.
inline constexpr const auto& slot_table = slot_rows::table;

// Returns how many slots have the form `form`.
constexpr int slot_count_of(SlotForm form) {
  int n = 0;
  for (const SlotRow& row : slot_table) {
    n += row.form == form ? 1 : 0;
  }
  return n;
}

// The slots something shows: the ones a translation may replace.
constexpr int shown_slot_count =
    static_cast<int>(slot_table.size()) - slot_count_of(SlotForm::unused);

// Returns the slot whose key is `key`; a key no row has does not compile.
consteval int slot_named(std::string_view key) {
  for (const SlotRow& row : slot_table) {
    if (!key.empty() && row.key == key) {
      return row.number;
    }
  }
  throw "no slot has this key";
}

// Returns the slot labelling the setting `setting`; a setting no label names does not compile.
consteval int label_slot_of(std::string_view setting) {
  for (const SlotRow& row : slot_table) {
    if (row.form == SlotForm::label && row.key.substr(label_key_prefix.size()) == setting) {
      return row.number;
    }
  }
  throw "no label names this setting";
}

namespace slot_rows {

// Tells whether every row holds the slot of its number.
constexpr bool numbered_in_order() {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].number != static_cast<int>(i)) {
      return false;
    }
  }
  return true;
}

// Tells whether no two rows share a key.
constexpr bool keys_unique() {
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      if (!table[i].key.empty() && table[i].key == table[j].key) {
        return false;
      }
    }
  }
  return true;
}

// Tells whether `row` keeps to its form: a key exactly when something shows it, with the prefix
// of a label or value word and no other; an occasion exactly for the closing messages and the
// status lines; an unused slot with no text.
constexpr bool keeps_its_form(const SlotRow& row) {
  const bool labelled = row.key.starts_with(label_key_prefix);
  const bool worded = row.key.starts_with(word_key_prefix);
  switch (row.form) {
    case F::unused:
      return row.key.empty() && row.text.empty() && row.occasion.empty();
    case F::label:
      return labelled && row.key.size() > label_key_prefix.size() && row.occasion.empty();
    case F::value_word:
      return worded && row.key.size() > word_key_prefix.size() && row.occasion.empty();
    default:
      return !row.key.empty() && !labelled && !worded && !row.occasion.empty();
  }
}

// Tells whether every row keeps to its form and no built-in text holds a zero, which would end
// it early.
constexpr bool rows_keep_their_forms() {
  for (const SlotRow& row : table) {
    if (!keeps_its_form(row) || row.text.find('\0') != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

static_assert(numbered_in_order(), "row n of the slot table is slot n");
static_assert(keys_unique(), "a key names one slot");
static_assert(rows_keep_their_forms(), "every slot keeps to its form");

} // namespace slot_rows

// The slots the program names; their numbers are those of the rows with these keys.
namespace slot {
constexpr int updated = slot_named("updated");
constexpr int update_error = slot_named("update_error");
constexpr int aborted = slot_named("aborted");
constexpr int wrong_version = slot_named("wrong_version");
constexpr int block_not_found = slot_named("block_not_found");
constexpr int exe_not_found = slot_named("exe_not_found");
constexpr int status_first = slot_named("status_first");
constexpr int status_second = slot_named("status_second");
constexpr int no = slot_named("word.no");
constexpr int yes = slot_named("word.yes");
constexpr int none = slot_named("word.none");
constexpr int new_file = slot_named("word.new_file");
constexpr int open = slot_named("word.open");
constexpr int about = slot_named("word.about");
constexpr int pull_down = slot_named("word.pull_down");
constexpr int drop_down = slot_named("word.drop_down");
constexpr int view = slot_named("word.view");
constexpr int details = slot_named("word.details");
constexpr int write_error = slot_named("write_error");
constexpr int read_error = slot_named("read_error");
constexpr int memory_error = slot_named("memory_error");
constexpr int resource_error = slot_named("resource_error");
constexpr int wait = slot_named("wait");
} // namespace slot

// Returns the row of slot `slot_number`, or nullptr for a number that is no slot.
const SlotRow* slot_row(int slot_number);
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
// Returns the built-in text of slot `slot_number`; empty for a number that is no slot.
std::string_view built_in_text(int slot_number);
// Returns the name of the setting the label `slot_number` labels ("page_delay"); empty for a
// slot that is no label.
std::string_view labelled_setting(int slot_number);

} // namespace ptm
