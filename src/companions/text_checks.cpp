// The checks of translated texts as one table of rules, each looking at one text in the places
// its slot is shown in, with the texts of the translation around it.
#include "companions/text_checks.h"

#include <algorithm>

#include "companions/glyph_text.h"
#include "console/console.h"
#include "model/slot_forms.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

// One text under check, with what it is checked against.
struct Checked {
  int slot;
  std::string_view text;
  std::string_view built_in;
  const MessageTable& shown; // the built-in texts with the translation's in place
};

// Returns the width of slot `n` as shown in `shown`, its %s expanded where it is a format.
int shown_width(const MessageTable& shown, int n) {
  return static_cast<int>(expanded_text(n, slot_text(shown, n)).size());
}

// Tells whether the slot is expanded as a format.
bool format_form(int slot) {
  return !format_argument(slot).empty();
}

// Returns what is wrong with the conversions of a format: the first that is not %s or %%.
std::string stray_conversion(const Checked& c) {
  if (!format_form(c.slot)) {
    return {};
  }
  for (std::size_t i = 0; i < c.text.size(); ++i) {
    if (c.text[i] != '%') {
      continue;
    }
    if (i + 1 == c.text.size()) {
      return "a % at the end: a percent sign is written %%";
    }
    const char next = c.text[i + 1];
    if (next != 's' && next != '%') {
      return "'%" + std::string(1, next) +
             "' is no conversion the installer expands: only %s (the file name) and %% (a "
             "percent sign)";
    }
    ++i;
  }
  return {};
}

// Returns the number of %s conversions of `text`, %% passed over.
int names_in(std::string_view text) {
  int names = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '%') {
      names += text[i + 1] == 's' ? 1 : 0;
      ++i;
    }
  }
  return names;
}

// A format names its file once at most.
std::string second_name(const Checked& c) {
  if (!format_form(c.slot) || names_in(c.text) <= 1) {
    return {};
  }
  return std::to_string(names_in(c.text)) + " times %s: the file name goes in once, the " +
         "second %s would be shown as it stands";
}

// A format whose built-in text names the file should go on naming it.
std::string name_left_out(const Checked& c) {
  if (!format_form(c.slot) || names_in(c.built_in) == 0 || names_in(c.text) > 0) {
    return {};
  }
  return "no %s: the file name (" + std::string(format_argument(c.slot)) + ") is not shown";
}

// A closing message ends its line itself; the abort line has its line end written behind it.
std::string line_end(const Checked& c) {
  const auto ends_line = [](std::string_view t) {
    return t.size() >= 2 && t.substr(t.size() - 2) == "\r\n";
  };
  if (slot_form(c.slot) == SlotForm::format_with_file && ends_line(c.built_in) &&
      !ends_line(c.text)) {
    return "no \\r\\n at the end: the shell's prompt runs on behind the message";
  }
  if (slot_form(c.slot) == SlotForm::line && !c.text.empty() &&
      (c.text.back() == '\n' || c.text.back() == '\r')) {
    return "ends in a line end: the installer writes \\r\\n behind it, so the line end doubles";
  }
  return {};
}

// Tells whether the slot's text is written on standard output when the run ends, where a line
// end is one; everywhere else it is drawn on the screen, a glyph for every byte.
bool closing_message(int slot) {
  const SlotRow* row = slot_row(slot);
  return row != nullptr && row->screen == SlotScreen::standard_output;
}

// Returns how many bytes of `text` are `c`.
std::size_t count_of(std::string_view text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// A tab is drawn as its glyph on the screen and on standard output alike, never as a tab.
std::string tab_shown(const Checked& c) {
  const std::size_t tabs = count_of(c.text, '\t');
  if (tabs == 0 || slot_form(c.slot) == SlotForm::unused) {
    return {};
  }
  return (tabs == 1 ? std::string("a tab (\\t): it is")
                    : std::to_string(tabs) + " tabs (\\t): each is") +
         " shown as the glyph " + glyph_text("\t") + ", not as a tab";
}

// Returns where the line ends of `text` begin and how long each run of CR and LF is.
std::vector<std::pair<std::size_t, std::size_t>> line_end_runs(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = text.find_first_not_of("\r\n", i);
    const std::size_t run_end = end == std::string_view::npos ? text.size() : end;
    if (run_end > i) {
      runs.emplace_back(i, run_end - i);
      i = run_end;
    } else {
      i = text.find_first_of("\r\n", i);
      i = i == std::string_view::npos ? text.size() : i;
    }
  }
  return runs;
}

// Returns the line end `run` of `text` as its escapes ("\r\n") and as the glyphs it shows.
std::string run_words(std::string_view run) {
  std::string escapes;
  for (char ch : run) {
    escapes += ch == '\r' ? "\\r" : "\\n";
  }
  return "(" + escapes + "): the screen shows it as " + glyph_text(run);
}

// On the screen a line end is drawn as glyphs on the text's own row.
std::string line_end_shown(const Checked& c) {
  if (closing_message(c.slot) || slot_form(c.slot) == SlotForm::unused) {
    return {};
  }
  const auto runs = line_end_runs(c.text);
  if (runs.empty()) {
    return {};
  }
  const std::string more =
      runs.size() > 1 ? " (" + std::to_string(runs.size()) + " line ends in all)" : std::string();
  return "a line end " + run_words(c.text.substr(runs.front().first, runs.front().second)) +
         " on the same row; a screen text holds none" + more;
}

// A closing message may run over more lines, but one inside it is rarely meant.
std::string line_end_inside(const Checked& c) {
  if (!closing_message(c.slot)) {
    return {};
  }
  std::size_t inside = 0;
  std::string first;
  for (const auto& [at, length] : line_end_runs(c.text)) {
    if (at + length < c.text.size()) {
      inside += 1;
      if (first.empty()) {
        for (char ch : c.text.substr(at, length)) {
          first += ch == '\r' ? "\\r" : "\\n";
        }
      }
    }
  }
  if (inside == 0) {
    return {};
  }
  return "a line end (" + first + ") inside the message" +
         (inside > 1 ? " and " + std::to_string(inside - 1) + " more" : std::string()) +
         ": standard output goes on on a new line there";
}

// Whether the texts of `form` expand conversions of their own, which other rules check.
bool has_own_conversions(SlotForm form) {
  return form == SlotForm::banner || form == SlotForm::size_notice || form == SlotForm::cause;
}

// A %s outside a format is never expanded.
std::string name_outside_format(const Checked& c) {
  if (format_form(c.slot) || slot_form(c.slot) == SlotForm::unused ||
      has_own_conversions(slot_form(c.slot)) || names_in(c.text) == 0) {
    return {};
  }
  return "%s in a text that is no format: it is shown as it stands";
}

// Labels and value words keep the width of the built-in texts, which the columns are laid out
// by.
std::string width_changed(const Checked& c) {
  const SlotForm form = slot_form(c.slot);
  if ((form != SlotForm::label && form != SlotForm::value_word) ||
      c.text.size() == c.built_in.size()) {
    return {};
  }
  const std::string widths = std::to_string(c.text.size()) + " characters wide, the built-in " +
                             (form == SlotForm::label ? "label " : "word ") +
                             std::to_string(c.built_in.size());
  return widths + (form == SlotForm::label
                       ? ": the values behind it move out of their column"
                       : ": the words of a setting no longer take the same room");
}

// A text must fit its row with what stands before and behind it there.
std::string cut_off(const Checked& c) {
  for (const SlotPlace& place : slot_places(c.slot)) {
    if (place.screen == SlotScreen::standard_output || place.screen == SlotScreen::standard_error ||
        place.screen == SlotScreen::journal_line) {
      continue;
    }
    int start = place.column;
    if (place.before >= 0) {
      start +=
          shown_width(c.shown, place.before) - static_cast<int>(built_in_text(place.before).size());
    }
    int behind = 0;
    for (int after : place.after) {
      behind = std::max(behind, shown_width(c.shown, after));
    }
    const int room = screen_columns + 1 - start - behind;
    const int width = shown_width(c.shown, c.slot);
    if (width > room) {
      return "row " + std::to_string(place.row) + " has room for " +
             std::to_string(std::max(room, 0)) + " of its " + std::to_string(width) +
             " cells from column " + std::to_string(start) +
             (behind > 0 ? " with the " + std::to_string(behind) + " behind it" : std::string()) +
             ": the rest is cut at column 80";
    }
  }
  return {};
}

// Blanks at either end are invisible in an editor, and the screens are laid out by them.
std::string blanks_changed(const Checked& c) {
  const auto first_blank = [](std::string_view t) { return !t.empty() && t.front() == ' '; };
  const auto last_blank = [](std::string_view t) { return !t.empty() && t.back() == ' '; };
  if (slot_form(c.slot) == SlotForm::unused) {
    return {};
  }
  // A title's trailing blanks are padding: nothing stands behind it.
  const bool padded =
      slot_form(c.slot) == SlotForm::value_word || slot_form(c.slot) == SlotForm::title;
  if (first_blank(c.text) != first_blank(c.built_in)) {
    return first_blank(c.built_in) ? "begins with no blank, where the built-in text has one"
                                   : "begins with a blank, where the built-in text has none";
  }
  // A value word's trailing blanks are its padding, which the width rule looks after.
  if (!padded && last_blank(c.text) != last_blank(c.built_in)) {
    return last_blank(c.built_in) ? "ends with no blank, where the built-in text has one"
                                  : "ends with a blank, where the built-in text has none";
  }
  return {};
}

// A text for a slot nothing shows is kept in memory and never seen.
std::string unused(const Checked& c) {
  return slot_form(c.slot) == SlotForm::unused ? "not used: nothing shows it" : std::string();
}

// A text longer than a slot does not fit with its zero; one of the second half longer than its
// room is passed over.
std::string too_long(const Checked& c) {
  if (is_fixed_text(c.slot)) {
    const std::size_t room = static_cast<std::size_t>(text_room(c.slot));
    return c.text.size() <= room
               ? std::string()
               : std::to_string(c.text.size()) + " characters: its room is " +
                     std::to_string(room) + " cells, and the installer passes a longer text over";
  }
  if (c.text.size() <= longest_slot_text) {
    return {};
  }
  return std::to_string(c.text.size()) + " characters: a slot holds at most " +
         std::to_string(longest_slot_text);
}

// Returns the conversion the text of `slot` is expanded with, its letter: d for the banner's
// version and the notice's sizes, s for a cause's details; 0 for any other text.
char conversion_of(int slot) {
  switch (slot_form(slot)) {
    case SlotForm::banner:
      return 'd';
    case SlotForm::size_notice:
      return slot == slot::notice_size ? 'd' : 0;
    case SlotForm::cause:
      return 's';
    default:
      return 0;
  }
}

// Returns the number of conversions %`letter` of `text`, %% passed over.
int numbers_in(std::string_view text, char letter) {
  int numbers = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '%') {
      numbers += text[i + 1] == letter ? 1 : 0;
      ++i;
    }
  }
  return numbers;
}

// Returns "no %d", "%d once" or "3 times %d" for `n` conversions %`letter`.
std::string times(int n, char letter) {
  const std::string conversion = std::string("%") + letter;
  return n == 0   ? "no " + conversion
         : n == 1 ? conversion + " once"
                  : std::to_string(n) + " times " + conversion;
}

// A text expanded with numbers or details takes their conversion and %% only, and no more of
// them than the built-in text has.
std::string stray_number(const Checked& c) {
  const char letter = conversion_of(c.slot);
  if (letter == 0) {
    return {};
  }
  const int numbers = numbers_in(c.built_in, letter);
  const std::string what = letter == 'd' ? "a number" : "a detail";
  for (std::size_t i = 0; i < c.text.size(); ++i) {
    if (c.text[i] != '%') {
      continue;
    }
    if (i + 1 == c.text.size()) {
      return "a % at the end: a percent sign is written %%";
    }
    if (c.text[i + 1] != letter && c.text[i + 1] != '%') {
      return "'%" + std::string(1, c.text[i + 1]) +
             "' is no conversion the installer expands: " + "only %" + letter + " (" + what +
             ") and %% (a percent sign)";
    }
    ++i;
  }
  if (numbers_in(c.text, letter) > numbers) {
    return times(numbers_in(c.text, letter), letter) + ", where " + std::to_string(numbers) +
           " go in: the rest would be shown as they stand";
  }
  return {};
}

// A text expanded with numbers or details should go on showing them all.
std::string numbers_left_out(const Checked& c) {
  const char letter = conversion_of(c.slot);
  const int numbers = letter == 0 ? 0 : numbers_in(c.built_in, letter);
  if (numbers == 0 || numbers_in(c.text, letter) >= numbers) {
    return {};
  }
  return times(numbers_in(c.text, letter), letter) + ", where " + std::to_string(numbers) +
         " go in: the last ones are not shown";
}

struct TextRule {
  bool error;
  std::string (*finding)(const Checked& c);
};

// The checks, errors first; a text's findings come in this order.
constexpr TextRule text_rules[] = {
    {true, too_long},
    {true, stray_conversion},
    {true, second_name},
    {true, stray_number},
    {true, tab_shown},
    {true, line_end_shown},
    {false, name_left_out},
    {false, numbers_left_out},
    {false, line_end},
    {false, line_end_inside},
    {false, name_outside_format},
    {false, width_changed},
    {false, cut_off},
    {false, blanks_changed},
    {false, unused},
};

} // namespace

std::string slot_name(int slot) {
  const std::string key = slot_key(slot);
  return (is_fixed_text(slot) ? "text " : "slot ") + std::to_string(slot) +
         (key.empty() ? "" : " (" + key + ")");
}

std::vector<TextFinding> check_texts(const std::vector<SlotText>& texts) {
  MessageTable shown = default_message_table();
  for (const SlotText& t : texts) {
    if (is_fixed_text(t.slot)) {
      (void)set_fixed_text(shown, t.slot, t.text); // one too long is an error of its own
    } else if (t.slot >= 0 && t.slot < message_slot_count) {
      MessageSlot& s = shown.slots[static_cast<std::size_t>(t.slot)];
      s.fill(0);
      std::copy_n(t.text.begin(), std::min(t.text.size(), s.size()), s.begin());
    }
  }
  std::vector<TextFinding> findings;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const Checked c{texts[i].slot, texts[i].text, built_in_text(texts[i].slot), shown};
    for (const TextRule& rule : text_rules) {
      if (std::string what = rule.finding(c); !what.empty()) {
        findings.push_back({i, rule.error, slot_name(c.slot) + ": " + what});
      }
    }
  }
  return findings;
}

bool report_findings(const std::vector<SlotText>& texts, const std::vector<TextFinding>& findings,
                     const std::string& file, Output& output) {
  bool fine = true;
  for (const TextFinding& f : findings) {
    const std::size_t line = texts[f.text].line;
    const std::string where = file + ":" + (line > 0 ? std::to_string(line) + ":" : "") + " ";
    if (f.error) {
      fine = false;
      fail(output, status_usage_error, where + f.what);
    } else {
      fail(output, status_ok, where + "warning: " + f.what);
    }
  }
  return fine;
}

} // namespace ptm
