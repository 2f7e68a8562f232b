// The notes of the slots, put together from the rows of the slot table (forms, occasions and
// built-in texts) and their places.
#include "companions/slot_notes.h"

#include <string_view>

#include "console/console.h"
#include "model/defaults_items.h"
#include "model/slot_forms.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

// Returns "the settings a (row 5), b (row 7)" for the places of a value word.
std::string word_settings(const std::vector<SlotPlace>& places) {
  // Picks singular or plural from the number of places, so the list must hold at least one; an
  // empty one would leave "the settings " with no name behind it.
  std::string out = places.size() == 1 ? "the setting " : "the settings ";
  for (std::size_t i = 0; i < places.size(); ++i) {
    // The first place is tested before the last, so a single place, which is both, gets no " and "
    // in front. Three places come out as "the settings A (row 5), B (row 7) and C (row 9)".
    out += (i == 0                   ? ""
            : i + 1 == places.size() ? " and "
                                     : ", ") +
           std::string(defaults_items[static_cast<std::size_t>(places[i].item)].name) + " (row " +
           std::to_string(places[i].row) + ")";
  }
  return out;
}

// Returns the number of blanks at the start of `text`, or at its end when `at_end`.
std::size_t blanks(std::string_view text, bool at_end) {
  std::size_t n = 0;
  // The length is tested before the index is used, so an empty text gives 0. From the end, n = 0
  // looks at the last character and n = 1 at the one before it; a text of nothing but blanks gives
  // its whole length from either side.
  while (n < text.size() && text[at_end ? text.size() - 1 - n : n] == ' ') {
    ++n;
  }
  return n;
}

// Returns "the 3 blanks" or "the blank" for `n` blanks.
std::string blank_count(std::size_t n) {
  return n == 1 ? "the blank" : "the " + std::to_string(n) + " blanks";
}

// The slots of a failure that may be the driver library's as well as PTM.RES's: their %s is
// still filled with PTM.RES, whichever library failed, which a translation should not contradict.
constexpr int slots_naming_main_library_always[] = {slot::read_error, slot::resource_error};

// Returns what the %s of the driver screen's format `slot` stands for: ", PTM.RES in place of
// %s." or, where another library may have failed, that %s shows PTM.RES all the same.
std::string library_argument_note(int slot, const std::string& library) {
  // Both results bring their own joining mark and the closing full stop, so place_note adds
  // nothing behind them.
  for (int always : slots_naming_main_library_always) {
    if (always == slot) {
      return "; %s shows " + library + " whichever library failed.";
    }
  }
  return ", " + library + " in place of %s.";
}

// Returns "Status line of a driver screen, row 25 from column 1" for `place`.
std::string driver_line(const SlotPlace& place) {
  return "Status line of a driver screen, row " + std::to_string(place.row) + " from column " +
         std::to_string(place.column);
}

// Returns how often `what` stands in `text`.
std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  // The search goes on behind each find, so finds do not overlap. `what` must not be empty: an
  // empty string is found again at the same position and the loop would not end.
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// Returns "row 25 from column 1" for `place`.
std::string place_words(const SlotPlace& place) {
  return "row " + std::to_string(place.row) + " from column " + std::to_string(place.column);
}

// Returns the room of text `slot` of the second half, as a sentence: the cells it may take, and
// that the installer passes a longer one over.
std::string fixed_room_note(int slot) {
  const std::string room = std::to_string(text_room(slot)) + " cells";
  // Begins with a blank because it is hung on a sentence that is already complete.
  const std::string passed = " A longer text is passed over: the built-in one stays.";
  switch (slot_form(slot)) {
    case SlotForm::banner:
      return "At most " + room + " with the version (" + std::to_string(banner_major) + "." +
             std::to_string(banner_minor) + ") in place of its %d: the title stands from column " +
             std::to_string(title_bar_column) + "." + passed;
    case SlotForm::title:
      return "At most " + room + ", as wide as the built-in titles." + passed;
    case SlotForm::value_word:
      return room + ", as wide as the built-in word: the words of a setting take the same room." +
             passed;
    case SlotForm::size_notice:
      return "At most " + room +
             (slot == slot::notice_size ? " with the sizes in place of its %d" : "") +
             "; a narrower terminal wraps it." + passed;
    case SlotForm::cause:
      // Counts characters instead of using `room`, which speaks of cells: a cause is a line of
      // UTF-8 on standard error and not a field on the screen.
      return "At most " + std::to_string(text_room(slot)) +
             " characters, written as UTF-8 in one line." + passed;
    // Any form without a case above is described as a driver's name, so another form in the second
    // half needs its own case or its translators read the wrong reason.
    default:
      return "At most " + room + ": the field of a driver's name." + passed;
  }
}

} // namespace

const char* form_name(int slot) {
  // The switch names its forms without a default, which lets a compiler warn when a new form is
  // left out. A form that matches no case falls through to "unused".
  switch (slot_form(slot)) {
    case SlotForm::format_with_file:
      return "format with file";
    case SlotForm::format_with_library:
      return "format with library";
    case SlotForm::line:
      return "line";
    case SlotForm::text:
      return "text";
    case SlotForm::label:
      return "label";
    case SlotForm::value_word:
      return "value word";
    case SlotForm::status_line:
      return "status line";
    case SlotForm::banner:
      return "banner";
    case SlotForm::title:
      return "title";
    case SlotForm::size_notice:
      return "size notice";
    case SlotForm::cause:
      return "cause";
    case SlotForm::unused:
      break;
  }
  return "unused";
}

std::string place_note(int slot) {
  // The forms that call places.front() below rely on the slot having at least one place, as
  // front() on an empty vector is undefined. The closing messages and unused slots do not look at
  // the places.
  const std::vector<SlotPlace> places = slot_places(slot);
  const std::string when(slot_occasion(slot));
  const std::string file(format_argument(slot));
  switch (slot_form(slot)) {
    case SlotForm::format_with_file:
      return "Closing message on standard output " + when + ", " + file + " in place of %s.";
    case SlotForm::line:
      return "Closing message on standard output " + when + ".";
    case SlotForm::format_with_library:
      // No full stop is added here, as library_argument_note ends the sentence in both of its
      // wordings.
      return driver_line(places.front()) + ", " + when + library_argument_note(slot, file);
    case SlotForm::text:
      if (places.front().screen == SlotScreen::driver_list) {
        return "First entry in the list of either driver screen, " + place_words(places.front()) +
               ", " + when + ".";
      }
      return driver_line(places.front()) + ", " + when + ".";
    case SlotForm::banner:
      return "Banner of the title bar of every screen, " + place_words(places.front()) + ".";
    case SlotForm::title: {
      // Each place adds its own part to one sentence. The wording for the title bar starts with ",
      // and", so the sentence reads well when the main menu's place comes first in the list. Any
      // place that is not on the main menu is described as the title bar.
      std::string note = "Title of " + when;
      for (const SlotPlace& place : places) {
        note += place.screen == SlotScreen::main_menu
                    ? " on the main menu, " + place_words(place)
                    : ", and in the title bar of every screen, " + place_words(place);
      }
      return note + ".";
    }
    case SlotForm::cause:
      if (places.front().screen == SlotScreen::journal_line) {
        // The choice goes by slot number: journal causes from first_refusal upward are reasons put
        // into journal.refused, those below it are lines of their own. Renumbering the slots would
        // change these notes.
        return slot >= slot::first_refusal
                   ? "Reason in place of the second %s of journal.refused, when " + when + "."
                   : "Line on standard error as the run ends when a journal is in the way of "
                     "saving, behind \"" PTM_INSTALLER_NAME ": \", when " +
                         when + ".";
      }
      // Again the number decides: causes below cause_no_tty are described with "PTM.EXE: " behind
      // the installer's name, the others with the installer's name alone.
      return "Cause on standard error when start-up stops, behind \"" PTM_INSTALLER_NAME ": \"" +
             std::string(slot < slot::cause_no_tty ? " and \"PTM.EXE: \"" : "") + ", when " + when +
             ".";
    case SlotForm::size_notice:
      return "Line " + std::to_string(places.front().row) +
             " of the notice shown in place of the screen on a terminal smaller than " +
             std::to_string(screen_columns) + "x" + std::to_string(screen_rows - 1) +
             ", from its top left: " + when + ".";
    case SlotForm::status_line:
      // A negative `before` means that no slot stands in front, which makes this the first part of
      // the line; its `after` list must then name the second part.
      if (places.front().before < 0) {
        return "First part of the status line of every screen, row 25 from column 1; " +
               slot_key(places.front().after.front()) + " follows right behind it.";
      }
      // The column is given for the built-in texts because the second part starts where the first
      // one ends: a first part translated 3 cells longer moves it 3 columns to the right.
      return "Second part of the status line of every screen, row 25, right behind " +
             slot_key(places.front().before) + " (from column " +
             std::to_string(places.front().column) + " with the built-in texts).";
    case SlotForm::label:
      return "Label of the setting " +
             std::string(defaults_items[static_cast<std::size_t>(places.front().item)].name) +
             " on the RUN TIME DEFAULTS screen, row " + std::to_string(places.front().row) +
             " from column " + std::to_string(places.front().column) + ".";
    // One word can serve several settings, so all of them are listed with their rows, while the
    // column is taken from the first place and stands for all.
    case SlotForm::value_word:
      return "Value of " + word_settings(places) +
             " on the RUN TIME DEFAULTS screen, from column " +
             std::to_string(places.front().column) + " right behind the label.";
    case SlotForm::unused:
      break;
  }
  return "Not used: nothing shows it.";
}

std::string room_note(int slot) {
  const std::vector<SlotPlace> places = slot_places(slot);
  // Texts of the second half have a room of their own, so they leave here and the switch below
  // deals with slots alone.
  if (is_fixed_text(slot)) {
    return fixed_room_note(slot);
  }
  const std::string most = "At most " + std::to_string(longest_slot_text) + " characters";
  const int width = static_cast<int>(built_in_text(slot).size());
  switch (slot_form(slot)) {
    case SlotForm::label:
      // The colon is the label's last cell, hence the minus 1: a label 20 cells wide from column 5
      // ends in column 24, and the value starts in column 25.
      return std::to_string(width) +
             " cells, right-aligned with blanks in front so that the colon stays in column " +
             std::to_string(places.front().column + width - 1) +
             ": the value is written right behind it.";
    case SlotForm::value_word:
      return std::to_string(width) +
             " cells, as wide as the built-in word: the words of a setting take the same room.";
    case SlotForm::status_line: {
      // Finds the other half of the status line from either side: the second part has a slot
      // before it, the first has one after it. Both notes therefore state the same sum of built-in
      // lengths, such as 30 + 45 = 75 of the 80 cells.
      const int other =
          places.front().before >= 0 ? places.front().before : places.front().after.front();
      return most + "; together with " + slot_key(other) +
             " at most 80 cells, the rest is cut at column 80 (the built-in texts take " +
             std::to_string(built_in_text(slot).size() + built_in_text(other).size()) + ").";
    }
    default:
      return most + ".";
  }
}

std::string form_note(int slot) {
  const std::string_view text = built_in_text(slot);
  std::string note;
  switch (slot_form(slot)) {
    case SlotForm::format_with_file:
      // This is a plain string and not a format, so %s and %% reach the translator as written, and
      // the doubled backslashes come out as the letters \r\n.
      note = "A format: %s (the file name) once at most, %% for a percent sign, no other "
             "conversion; it ends in \\r\\n, as the shell's prompt follows it.";
      break;
    case SlotForm::format_with_library:
      note = "A format: %s (the library name) once at most, %% for a percent sign, no other "
             "conversion.";
      break;
    case SlotForm::line:
      note = "No line end of its own: the installer writes \\r\\n behind it.";
      break;
    default:
      break;
  }
  // These texts take conversions too, but the switch above has no case for their forms; the banner
  // and the size notice are picked by slot number, the causes by form.
  if (slot == slot::banner) {
    note = "A format: %d twice, the major and the minor number of the version in this order, "
           "%% for a percent sign, no other conversion.";
  } else if (slot_form(slot) == SlotForm::cause) {
    const std::size_t details = count_of(text, "%s");
    // "Said above" points to the sentence of place_note, which explains the details and which
    // slot_note_lines puts in front of this one. Two or more %s get the last wording.
    note = details == 0 ? "No conversion: %% stands for a percent sign."
           : details == 1
               ? "%s once, as said above, %% for a percent sign, no other conversion."
               : "%s twice, in the order said above, %% for a percent sign, no other conversion.";
  } else if (slot == slot::notice_size) {
    note = "A format: %d four times, in this order the columns and rows needed and the columns "
           "and rows there are, %% for a percent sign, no other conversion.";
  }
  const SlotForm form = slot_form(slot);
  const std::size_t front = blanks(text, false);
  // A value word's and a title's trailing blanks are padding, which changes nothing shown.
  const std::size_t back =
      form == SlotForm::value_word || form == SlotForm::title ? 0 : blanks(text, true);
  // A label's blanks are left to room_note, which explains them as alignment; a translated label
  // may need a different number. For other forms, one blank in front and two behind give "Keep the
  // blank at its start and the 2 blanks at its end."
  if (form != SlotForm::label && (front > 0 || back > 0)) {
    std::string keep = "Keep ";
    if (front > 0) {
      keep += blank_count(front) + " at its start";
    }
    if (back > 0) {
      keep += (front > 0 ? " and " : "") + blank_count(back) + " at its end";
    }
    note += (note.empty() ? "" : " ") + keep + ".";
  }
  return note;
}

std::vector<std::string> slot_note_lines(int slot, std::size_t width) {
  // The order matters: form_note refers back to what place_note has said.
  std::string all = place_note(slot) + " " + room_note(slot);
  if (const std::string form = form_note(slot); !form.empty()) {
    all += " " + form;
  }
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t blank = all.find(' ', at);
    const std::string word =
        all.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
    // The 1 is the blank between line and word: at width 20, a line of 14 takes a word of 5 and
    // sends one of 6 to the next line. The test for an empty line keeps a word longer than `width`
    // from pushing an empty line first; it is not split and stands on a line that exceeds the
    // width.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = blank == std::string::npos ? all.size() : blank + 1;
  }
  // The loop stores a line when the next word does not fit, so the last one is still waiting here.
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<int> shown_slots() {
  std::vector<int> slots;
  // Runs over the slots and the second half in one numbering, so the result is in ascending order
  // without duplicates.
  for (int n = 0; n < text_count; ++n) {
    if (slot_form(n) != SlotForm::unused) {
      slots.push_back(n);
    }
  }
  return slots;
}

} // namespace ptm
