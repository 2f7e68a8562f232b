// The texts of the installer as one table in two halves, one row per text: its number, its form,
// the key translators know it by, its built-in text, the screen it is shown on and when, and
// for the second half its room. The first half is the 48 slots "TEXT" entries replace; the
// second the texts the viewer's own installer keeps fixed (banner, titles, fixed words, the size
// notice, the causes of a start-up that stops, the line of a journal in the way of saving), which
// entries of a type of their own replace, so
// that a library holding both works with either installer. The message table, the slot names, the
// limits of the overrides, the slot forms and places, the item labels, the PO template and the
// checks of translations are all taken from it; a new text is a new row here.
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
  banner,              // the title bar's banner, the version's two numbers in place of its %d
  title,               // a title of the main menu, the first also in the title bar
  size_notice,         // a line of the notice of a terminal too small, its %d the sizes
  cause,               // why start-up stopped, on standard error, its %s the details in order
};

enum class SlotScreen : std::uint8_t {
  standard_output, // a closing message, after the screen is given back
  every_screen,    // the frame: main menu, RUN TIME DEFAULTS and the driver screens
  defaults_screen, // the RUN TIME DEFAULTS screen
  driver_screens,  // the status line of the two driver screens
  nowhere,         // an unused slot
  main_menu,       // the main menu
  driver_list,     // the list of drivers of the two driver screens
  small_terminal,  // a terminal too small for the screen, in place of it
  standard_error,  // the line that says why start-up stopped
  journal_line,    // the line that says a journal is in the way of saving, as the run ends
};

// One text. A label's key is "label." and the name of the setting it labels, a value word's
// "word." and its name; the settings showing a value word are told by the item table.
struct SlotRow {
  int number;
  SlotForm form;
  std::string_view key;      // empty for an unused slot
  std::string_view text;     // the built-in text
  SlotScreen screen;         // where it is shown
  std::string_view occasion; // when it is shown, where that is not a screen's layout
  int room = 0;              // the second half: the most cells it may take, expanded; 0 for a slot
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

// The number of the first text of the second half, which follows the slots.
constexpr int first_fixed_text = static_cast<int>(slot_table.size());

namespace fixed_rows {

using F = SlotForm;
using S = SlotScreen;

// A title of the main menu, as wide as the built-in titles.
constexpr SlotRow title(int n, std::string_view key, std::string_view text,
                        std::string_view occasion) {
  return {n, F::title, key, text, S::main_menu, occasion, 18};
}
// A value word of the RUN TIME DEFAULTS screen the viewer's installer keeps fixed, in the room
// of the built-in word.
constexpr SlotRow word(int n, std::string_view key, std::string_view text) {
  return {n, F::value_word, key, text, S::defaults_screen, "", static_cast<int>(text.size())};
}
// A line of the notice shown in place of the screen on a terminal too small for it.
constexpr SlotRow notice(int n, std::string_view key, std::string_view text,
                         std::string_view occasion) {
  return {n, F::size_notice, key, text, S::small_terminal, occasion, 80};
}

// Why start-up stopped, in the line on standard error behind the program's name.
constexpr SlotRow cause(int n, std::string_view key, std::string_view text,
                        std::string_view occasion) {
  return {n, F::cause, key, text, S::standard_error, occasion, 80};
}

// The line on standard error behind the program's name that says a journal is in the way of
// saving, and the reasons it gives for one it refused. A line holds up to three file names and a
// reason, so it is longer than a terminal's row even in English: its room is half as much again
// as the longest built-in line (133 characters), for the languages that take more words. A
// reason has the room of a cause, which its longest built-in text (57) keeps well within.
constexpr SlotRow journal_line(int n, std::string_view key, std::string_view text,
                               std::string_view occasion) {
  return {n, F::cause, key, text, S::journal_line, occasion, 200};
}
constexpr SlotRow refusal(int n, std::string_view key, std::string_view text,
                          std::string_view occasion) {
  return {n, F::cause, key, text, S::journal_line, occasion, 80};
}

// The second half, row k holding text first_fixed_text + k; its entries' type is
// fixed_text_entry_type and their id the text's number.
inline constexpr auto table = std::to_array<SlotRow>({
    {48, F::banner, "banner", "   Pictorium installer version %d.%d", S::every_screen,
     "on every screen", 59},
    title(49, "title.defaults", "RUN TIME DEFAULTS ", "the RUN TIME DEFAULTS screen (F1)"),
    title(50, "title.svga", "SUPER VGA DRIVERS ", "the Super VGA driver screen (F2)"),
    title(51, "title.printer", "PRINTER DRIVERS   ", "the printer driver screen (F3)"),
    title(52, "title.abort", "ABORT             ", "leaving without saving (F9)"),
    title(53, "title.save", "SAVE CONFIGURATION", "saving and leaving (F10)"),
    {54, F::text, "driver.none", "None", S::driver_list, "standing for no driver", 30},
    word(55, "word.postscript", " PostScript "),
    word(56, "word.laserjet", " LaserJet   "),
    word(57, "word.dot_matrix", " Dot Matrix "),
    word(58, "word.virtual", " VIRTUAL             "),
    word(59, "word.extended", " EXTENDED            "),
    word(60, "word.expanded", " EXPANDED            "),
    word(61, "word.extended_or_virtual", " EXTENDED OR VIRTUAL "),
    word(62, "word.expanded_or_virtual", " EXPANDED OR VIRTUAL "),
    notice(63, "notice.size", PTM_INSTALLER_NAME " needs a terminal of %dx%d; this one is %dx%d.",
           "the size needed and the size there is"),
    notice(64, "notice.way_out", "Make it larger, or press Ctrl+C to quit.", "the way out"),
    cause(65, "cause.missing", "no such file in %s",
          "PTM.EXE is not there; %s is the directory it was looked for in"),
    cause(66, "cause.several", "%s files match: %s",
          "more than one file matches PTM.EXE apart from case; the first %s is their number (in "
          "digits where the text is replaced), the second their names"),
    cause(67, "cause.not_regular", "not a regular file", "PTM.EXE is a directory, device or FIFO"),
    cause(68, "cause.read_only", "read-only",
          "the permission bits of PTM.EXE grant write access to no one"),
    cause(69, "cause.in_use", "in use by another program (a running " PTM_EDITOR_NAMES ")",
          "another run holds the lock of PTM.EXE"),
    cause(70, "cause.too_short", "%s bytes, too short to hold the settings",
          "PTM.EXE ends before its settings; %s is its size"),
    cause(71, "cause.no_block", "no configuration block at byte %s (not the viewer's program)",
          "PTM.EXE holds no settings where they belong; %s is where they are looked for"),
    cause(72, "cause.other_version", "settings of version %s, not %s",
          "PTM.EXE holds the settings of another version; the first %s is the version it holds, "
          "the second the one this installer edits"),
    cause(73, "cause.no_tty", "cannot open the terminal /dev/tty: %s",
          "there is no terminal to show the screen on; %s is the system's reason"),
    cause(74, "cause.terminal_type", "cannot use the terminal type %s",
          "curses does not know the terminal type; %s is the type (TERM)"),
    cause(75, "cause.no_cursor", "cannot use the terminal type %s: it cannot place the cursor",
          "the terminal cannot place the cursor; %s is the type (TERM)"),
    journal_line(76, "journal.refused",
                 "%s: %s: left where it is; nothing can be saved here until it is removed by hand",
                 "the journal is refused; the first %s is its name, the second the reason, one of "
                 "the texts refusal.*"),
    journal_line(77, "journal.kept",
                 "%s rolled back: the edit a crash cut off is undone, but %s cannot be deleted: "
                 "nothing can be saved here until it is removed",
                 "the start-up rolled the journal back but could not delete it; the first %s is "
                 "the file it put back (PTM.EXE or PTM.RES), the second the journal's name"),
    journal_line(78, "journal.stuck",
                 "%s: the edit it holds cannot be rolled back now (a file in use, or one that "
                 "cannot be written): nothing can be saved here until it is",
                 "the journal cannot be rolled back now; %s is its name"),
    refusal(79, "refusal.not_journal", "not a journal",
            "a file of the journal's name is no journal (a user's own file)"),
    refusal(80, "refusal.not_regular", "not a regular file of one link",
            "the journal is a link, FIFO, directory or device, or has more than one name"),
    refusal(81, "refusal.owner", "owned by another user", "the journal belongs to another user"),
    refusal(82, "refusal.target_owner", "its file belongs to another user",
            "the file the journal names belongs to another user"),
    refusal(83, "refusal.other_file", "made for another file",
            "the file the journal names is not the file it was made for (a copy)"),
    refusal(84, "refusal.shape", "not the shape of an edit of its file",
            "the journal holds what no edit of its file makes"),
    refusal(85, "refusal.stale", "its file has changed since",
            "the file the journal names was changed after the edit"),
    refusal(86, "refusal.unreadable", "cannot be read", "the journal or its file cannot be read"),
    refusal(87, "refusal.damaged", "damaged: it can no longer restore its file",
            "the journal is cut short or damaged after its file was written"),
    refusal(88, "refusal.several", "one of several files of its name in any case",
            "several files take the journal's name apart from case"),
    refusal(89, "refusal.linked_target",
            "its file is a symbolic link: a rollback never follows one",
            "the file the journal names is a symbolic link"),
});

} // namespace fixed_rows

// The second half of the table of texts.
inline constexpr const auto& fixed_text_table = fixed_rows::table;

// How many texts the table holds, both halves.
constexpr int text_count = first_fixed_text + static_cast<int>(fixed_text_table.size());
// The most characters a text of the second half holds, without its terminating zero.
constexpr int longest_fixed_text = 200;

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

// Returns the text whose key is `key`, of either half; a key no row has does not compile.
consteval int slot_named(std::string_view key) {
  for (const SlotRow& row : slot_table) {
    if (!key.empty() && row.key == key) {
      return row.number;
    }
  }
  for (const SlotRow& row : fixed_text_table) {
    if (row.key == key) {
      return row.number;
    }
  }
  throw "no text has this key";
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

// Returns row `i` of the whole table: a slot, or past them a text of the second half.
constexpr const SlotRow& row_at(std::size_t i) {
  return i < table.size() ? table[i] : fixed_text_table[i - table.size()];
}

// Tells whether every row of both halves holds the text of its number.
constexpr bool numbered_in_order() {
  for (std::size_t i = 0; i < static_cast<std::size_t>(text_count); ++i) {
    if (row_at(i).number != static_cast<int>(i)) {
      return false;
    }
  }
  return true;
}

// Tells whether no two rows of either half share a key.
constexpr bool keys_unique() {
  for (std::size_t i = 0; i < static_cast<std::size_t>(text_count); ++i) {
    for (std::size_t j = i + 1; j < static_cast<std::size_t>(text_count); ++j) {
      if (!row_at(i).key.empty() && row_at(i).key == row_at(j).key) {
        return false;
      }
    }
  }
  return true;
}

// Tells whether every text of the second half is shown, has its room, no larger than the
// storage of a text, and a built-in text within it; and whether no slot has a room.
constexpr bool rooms_kept() {
  for (const SlotRow& row : table) {
    if (row.room != 0) {
      return false;
    }
  }
  for (const SlotRow& row : fixed_text_table) {
    if (row.form == F::unused || row.room <= 0 || row.room > longest_fixed_text ||
        static_cast<int>(row.text.size()) > row.room) {
      return false;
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
  for (std::size_t i = 0; i < static_cast<std::size_t>(text_count); ++i) {
    const SlotRow& row = row_at(i);
    if (!keeps_its_form(row) || row.text.find('\0') != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

static_assert(numbered_in_order(), "row n of the table of texts is text n");
static_assert(keys_unique(), "a key names one text");
static_assert(rows_keep_their_forms(), "every text keeps to its form");
static_assert(rooms_kept(), "every text of the second half has its room, and only they");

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
constexpr int banner = slot_named("banner");
constexpr int title_defaults = slot_named("title.defaults");
constexpr int title_abort = slot_named("title.abort");
constexpr int title_save = slot_named("title.save");
constexpr int driver_none = slot_named("driver.none");
constexpr int postscript = slot_named("word.postscript");
constexpr int laserjet = slot_named("word.laserjet");
constexpr int dot_matrix = slot_named("word.dot_matrix");
constexpr int virtual_memory = slot_named("word.virtual");
constexpr int extended = slot_named("word.extended");
constexpr int expanded = slot_named("word.expanded");
constexpr int extended_or_virtual = slot_named("word.extended_or_virtual");
constexpr int expanded_or_virtual = slot_named("word.expanded_or_virtual");
constexpr int notice_size = slot_named("notice.size");
constexpr int notice_way_out = slot_named("notice.way_out");
constexpr int cause_missing = slot_named("cause.missing");
constexpr int cause_several = slot_named("cause.several");
constexpr int cause_not_regular = slot_named("cause.not_regular");
constexpr int cause_read_only = slot_named("cause.read_only");
constexpr int cause_in_use = slot_named("cause.in_use");
constexpr int cause_too_short = slot_named("cause.too_short");
constexpr int cause_no_block = slot_named("cause.no_block");
constexpr int cause_other_version = slot_named("cause.other_version");
constexpr int cause_no_tty = slot_named("cause.no_tty");
constexpr int cause_terminal_type = slot_named("cause.terminal_type");
constexpr int cause_no_cursor = slot_named("cause.no_cursor");
constexpr int journal_refused = slot_named("journal.refused");
constexpr int journal_kept = slot_named("journal.kept");
constexpr int journal_stuck = slot_named("journal.stuck");
// The reasons of a refused journal, in the order of JournalRefusal from not_journal on.
constexpr int first_refusal = slot_named("refusal.not_journal");
constexpr int last_refusal = slot_named("refusal.linked_target");
} // namespace slot

// Tells whether `number` is a text of the second half, replaced by entries of their own type.
constexpr bool is_fixed_text(int number) {
  return number >= first_fixed_text && number < text_count;
}

// Returns the row of text `slot_number`, of either half, or nullptr for a number that is none.
const SlotRow* slot_row(int slot_number);
// Returns the form of slot `slot_number`; unused for a number that is no slot.
SlotForm slot_form(int slot_number);
// Returns the key of slot `slot_number`: the name of its slot constant ("updated"), after
// "word." for a value word ("word.yes"), or "label." and the name of the setting it labels
// ("label.page_delay"); empty for a slot nothing shows.
std::string slot_key(int slot_number);
// Returns the text whose key is `key`, of either half, or -1.
int slot_of_key(std::string_view key);
// Returns the room of text `slot_number` of the second half in cells; 0 for a slot.
int text_room(int slot_number);
// Returns when the installer shows slot `slot_number` ("when PTM.EXE cannot be opened"), for
// the closing messages and the status line; empty for labels, value words and unused slots.
std::string_view slot_occasion(int slot_number);
// Returns the built-in text of slot `slot_number`; empty for a number that is no slot.
std::string_view built_in_text(int slot_number);
// Returns the name of the setting the label `slot_number` labels ("page_delay"); empty for a
// slot that is no label.
std::string_view labelled_setting(int slot_number);

} // namespace ptm
