// show, get and set over the items of the RUN TIME DEFAULTS screen: a value is what the screen
// shows, and a change is what the screen's keys would leave in the block.
#include "companions/settings_commands.h"

#include <stdio.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "companions/closest_name.h"
#include "companions/completion.h"
#include "companions/driver_commands.h"
#include "companions/glyph_text.h"
#include "companions/installation.h"
#include "companions/journal_notice.h"
#include "companions/json_text.h"
#include "console/field_editor.h"
#include "model/defaults_entry.h"
#include "model/defaults_items.h"
#include "model/exe_block.h"
#include "platform/cp437.h"

namespace ptm {
namespace {

// One NAME=VALUE pair of the command line.
struct Pair {
  int index;
  std::string_view value;
  const std::string* text; // the whole pair, for messages
};

// Returns the item of setting `index`.
const DefaultsItem& item_of(int index) {
  return defaults_items[static_cast<std::size_t>(index)];
}

// One setting a set changes: its values before and after, as show prints them (UTF-8) and as
// JSON values, and whether the one before was an unknown stored value.
struct SettingChange {
  int index;
  std::string old_value;
  std::string new_value;
  std::string old_json;
  std::string new_json;
  bool old_unknown;
};

// One pair a set leaves undone because the setting's stored value is one the installer shows no
// word for and Enter does not change: the value kept, as JSON, and the word wanted.
struct KeptSetting {
  int index;
  std::string kept_json;
  std::string_view wanted;
};

// Returns the value of setting `index` as show prints it, in UTF-8: "#N" for a stored value the
// screen shows no word for, its raw number N, so that the line set takes back is not empty.
std::string shown_value(const ConfigBlock& block, int index) {
  std::uint16_t raw = 0;
  if (unknown_stored_value(block, index, raw)) {
    return "#" + std::to_string(raw);
  }
  return glyph_text(setting_value(block, index));
}

// Returns the value of setting `index` as a JSON value: a number for the page delay and for the
// raw number of an unknown stored value, a string for a word or a typed text.
std::string json_value(const ConfigBlock& block, int index) {
  std::uint16_t raw = 0;
  if (unknown_stored_value(block, index, raw)) {
    return json_number(raw);
  }
  if (item_of(index).kind == ItemKind::page_delay) {
    return json_number(read_word(block, WordField{item_of(index).offset}));
  }
  return json_string(glyph_text(setting_value(block, index)));
}

// Returns the words setting `index` shows (code page 437), in the order Enter steps through them
// from the first of its listed values; none for a typed setting.
std::vector<std::string> item_words(int index) {
  const DefaultsItem& item = item_of(index);
  ConfigBlock block;
  if (item.kind == ItemKind::cycle) {
    write_word(block, WordField{item.offset}, item.words->first);
  }
  std::vector<std::string> shown;
  ConfigBlock probe = block;
  if (!step_item(probe, index)) {
    return shown;
  }
  for (std::string word = setting_value(block, index);
       !word.empty() && std::find(shown.begin(), shown.end(), word) == shown.end();
       word = setting_value(block, index)) {
    shown.push_back(word);
    step_item(block, index);
  }
  return shown;
}

// Tells whether `value` (UTF-8) is one of the words setting `index` shows, as set reads a word.
bool listed_word(int index, std::string_view value) {
  std::string wanted;
  if (!cp437_text(trim_blanks(value), wanted)) {
    return false;
  }
  const std::vector<std::string> words = item_words(index);
  return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
    return equal_ignoring_ascii_case(word, wanted);
  });
}

// Tells whether the pair `pair`, refused on `block`, is refused only for the setting's stored
// value: a word of the setting that no Enter reaches from a value the installer shows no word
// for. Such a pair is kept undone, and the other pairs go on.
bool kept_by_stored_value(const ConfigBlock& block, const Pair& pair) {
  std::uint16_t raw = 0;
  return unknown_stored_value(block, pair.index, raw) && listed_word(pair.index, pair.value);
}

// Returns the words of a page delay's range, for messages.
std::string page_delay_range() {
  return "not a whole number from 0 to " + std::to_string(longest_page_delay);
}

// Returns the names of the settings, for "did you mean".
std::vector<std::string_view> all_setting_names() {
  std::vector<std::string_view> names;
  for (const DefaultsItem& item : defaults_items) {
    names.emplace_back(item.name);
  }
  return names;
}

// Reports the unknown setting `name`, with the closest known name; returns status_usage_error.
int unknown_setting(Output& output, std::string_view name) {
  return fail(output, status_usage_error,
              "unknown setting '" + printable(name) + "'" +
                  did_you_mean(name, all_setting_names(), " (show lists them)"));
}

// Returns the words the settings shown in `states` have, in order, once each, as UTF-8.
std::string words_shown(const std::vector<ConfigBlock>& states, int index) {
  std::vector<std::string> words;
  for (const ConfigBlock& state : states) {
    const std::string word = setting_value(state, index);
    bool known = word.empty();
    for (const std::string& w : words) {
      known = known || w == word;
    }
    if (!known) {
      words.push_back(word);
    }
  }
  std::string out;
  for (const std::string& w : words) {
    out += (out.empty() ? "" : ", ") + glyph_text(w);
  }
  return out;
}

// Presses Enter on a cycled, toggled or flipped setting until it shows `value`; false, with the
// words it can show in `error`, when it comes back to a state it was in before that.
bool apply_word(ConfigBlock& block, int index, std::string_view value, std::string& error) {
  std::string wanted;
  const bool convertible = cp437_text(trim_blanks(value), wanted);
  std::vector<ConfigBlock> seen;
  ConfigBlock trial = block;
  for (;;) {
    if (convertible && equal_ignoring_ascii_case(setting_value(trial, index), wanted)) {
      block = trial;
      return true;
    }
    seen.push_back(trial);
    step_item(trial, index);
    for (const ConfigBlock& state : seen) {
      if (state.bytes == trial.bytes) {
        const std::string words = words_shown(seen, index);
        error = words.empty() ? "not a value it can reach: Enter leaves it as it is"
                              : "not one of the values it can reach from its current one: " + words;
        return false;
      }
    }
  }
}

// Tells whether `text` is one or more decimal digits and nothing else.
bool decimal_digits(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// Returns why the screen would cut, drop or refuse `typed` (code page 437) for `item`, or an
// empty text when it would take it whole.
std::string typed_problem(const DefaultsItem& item, std::string_view typed) {
  for (char c : typed) {
    if (!field_takes(static_cast<std::uint8_t>(c))) {
      return "'" + glyph_text(std::string_view(&c, 1)) + "' is a character the field cannot take";
    }
  }
  if (typed.size() > static_cast<std::size_t>(entry_limit(item))) {
    return "longer than the " + std::to_string(entry_limit(item)) + " characters the field takes";
  }
  if (item.kind == ItemKind::page_delay && !decimal_digits(typed)) {
    return page_delay_range();
  }
  return {};
}

// Types `value` into a typed setting as the screen's field editor would take it and stores it
// by the item's rules; false, with the reason in `error`, for a value the screen would cut, drop
// or refuse.
bool apply_typed(ConfigBlock& block, const DefaultsItem& item, std::string_view value,
                 std::string& error) {
  std::string typed;
  if (!cp437_text(value, typed)) {
    error = conversion_problem(value);
    return false;
  }
  error = typed_problem(item, typed);
  if (!error.empty()) {
    return false;
  }
  ConfigBlock trial = block;
  if (!store_entry(trial, item, typed)) {
    error = item.kind == ItemKind::page_delay
                ? page_delay_range()
                : "empty, and the screen keeps the old value for an empty entry";
    return false;
  }
  block = trial;
  return true;
}

// Splits the NAME=VALUE arguments into `pairs`; false, with the error reported, at the first
// one that is no pair or names no setting.
bool parse_pairs(const std::vector<std::string>& args, std::vector<Pair>& pairs, Output& output) {
  for (const std::string& arg : args) {
    const std::size_t equals = arg.find('=');
    const int index = equals == std::string::npos ? -1 : find_setting(arg.substr(0, equals));
    if (equals == std::string::npos) {
      fail(output, status_usage_error, "'" + printable(arg) + "' is not NAME=VALUE");
      return false;
    }
    if (index < 0) {
      unknown_setting(output, std::string_view(arg).substr(0, equals));
      return false;
    }
    pairs.push_back({index, std::string_view(arg).substr(equals + 1), &arg});
  }
  return true;
}

// Returns what `pairs` change on `original`: one change for each setting named whose bytes all
// its pairs together change, in the order the settings are first named. Each setting's pairs
// touch its own bytes alone, so they are applied on their own; pairs that undo each other
// change nothing, as they write nothing.
std::vector<SettingChange> net_changes(const ConfigBlock& original,
                                       const std::vector<Pair>& pairs) {
  std::vector<SettingChange> changes;
  std::vector<int> named;
  for (const Pair& first : pairs) {
    if (std::find(named.begin(), named.end(), first.index) != named.end()) {
      continue;
    }
    named.push_back(first.index);
    ConfigBlock block = original;
    for (const Pair& pair : pairs) {
      std::string error;
      if (pair.index == first.index) {
        apply_setting(block, pair.index, pair.value, error);
      }
    }
    if (block.bytes != original.bytes) {
      std::uint16_t raw = 0;
      changes.push_back({first.index, shown_value(original, first.index),
                         shown_value(block, first.index), json_value(original, first.index),
                         json_value(block, first.index),
                         unknown_stored_value(original, first.index, raw)});
    }
  }
  return changes;
}

// Returns `changes` as set prints them: one line NAME: OLD -> NEW each (for -n), or the JSON
// object of --json, with the pairs `kept` undone, and the member naming the journal of
// `journal` when there is one.
std::string changes_text(const std::vector<SettingChange>& changes,
                         const std::vector<KeptSetting>& kept, bool json,
                         const JournalSight& journal) {
  if (json) {
    std::vector<std::string> objects;
    std::vector<std::string> unknown;
    for (const SettingChange& c : changes) {
      objects.push_back(json_inline_object({{"name", json_string(setting_name(c.index))},
                                            {"old", c.old_json},
                                            {"new", c.new_json}}));
      if (c.old_unknown) {
        unknown.push_back(json_string(setting_name(c.index)));
      }
    }
    std::vector<std::string> kept_objects;
    for (const KeptSetting& k : kept) {
      kept_objects.push_back(json_inline_object({{"name", json_string(setting_name(k.index))},
                                                 {"value", k.kept_json},
                                                 {"wanted", json_string(k.wanted)}}));
      const std::string name = json_string(setting_name(k.index));
      if (std::find(unknown.begin(), unknown.end(), name) == unknown.end()) {
        unknown.push_back(name);
      }
    }
    // The members of pairs kept undone and of unknown stored values only when there are any:
    // the object of an ordinary set stays as it was.
    std::vector<JsonMember> members = {{"changed", json_bool(!changes.empty())},
                                       {"changes", json_array(objects)}};
    if (!kept_objects.empty()) {
      members.push_back({"kept", json_array(kept_objects)});
    }
    if (!unknown.empty()) {
      members.push_back({"unknown", json_array(unknown)});
    }
    if (journal.verdict.status != JournalStatus::none) {
      members.push_back(journal_member(journal));
    }
    return json_object(members);
  }
  std::string lines;
  for (const SettingChange& c : changes) {
    lines += std::string(setting_name(c.index)) + ": " + c.old_value + " -> " + c.new_value + "\n";
  }
  return lines;
}

} // namespace

int find_setting(std::string_view name) {
  for (std::size_t i = 0; i < defaults_items.size(); ++i) {
    if (equal_ignoring_ascii_case(name, defaults_items[i].name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

const char* setting_name(int index) {
  return index >= 0 && index < defaults_item_count ? item_of(index).name : "";
}

std::string setting_value(const ConfigBlock& block, int index) {
  if (index < 0 || index >= defaults_item_count) {
    return {};
  }
  // Words carry their padding; a typed value is shown as stored.
  const std::string shown = item_value(block, index);
  return typed_item(item_of(index)) ? shown : std::string(trim_blanks(shown));
}

bool apply_setting(ConfigBlock& block, int index, std::string_view value, std::string& error) {
  if (index < 0 || index >= defaults_item_count) {
    error = "no such setting";
    return false;
  }
  // What show prints for it now leaves it as it is, whatever the screen would let one type; an
  // unknown stored value also as the empty value an older show printed for it.
  std::uint16_t raw = 0;
  if (value == shown_value(block, index) ||
      (value.empty() && unknown_stored_value(block, index, raw))) {
    return true;
  }
  const DefaultsItem& item = item_of(index);
  return typed_item(item) ? apply_typed(block, item, value, error)
                          : apply_word(block, index, value, error);
}

namespace {

// Returns show's JSON object, the whole state of `installation`: every setting typed, the names
// of those holding an unknown stored value, the member `drivers` and the journal (null for none).
std::string state_json(const Installation& installation, const JsonMember& drivers) {
  std::vector<JsonMember> settings;
  std::vector<std::string> unknown;
  for (int index = 0; index < defaults_item_count; ++index) {
    std::uint16_t raw = 0;
    settings.push_back({setting_name(index), json_value(installation.block, index)});
    if (unknown_stored_value(installation.block, index, raw)) {
      unknown.push_back(json_string(setting_name(index)));
    }
  }
  const bool journal = installation.journal.verdict.status != JournalStatus::none;
  return json_object({{"settings", json_nested_object(settings, 1)},
                      {"unknown", json_array(unknown)},
                      drivers,
                      {"journal", journal ? journal_member(installation.journal).value : "null"}});
}

} // namespace

int run_show(const Invocation& invocation, Output& output) {
  Installation installation;
  if (!open_installation(installation, ExeUse::inspect, invocation.wait_ms, output)) {
    return reported_status(output);
  }
  if (has_option(invocation, "--json")) {
    // The drivers are part of the state: PTM.RES is read too, and through its journal's rollback.
    JsonMember drivers;
    bool reads_main_library = false;
    if (!driver_state_member(installation, invocation.wait_ms, drivers, reads_main_library,
                             output)) {
      close_installation(installation);
      return reported_status(output);
    }
    tell_installation_journal(installation, reads_main_library, output);
    output.out += state_json(installation, drivers);
    close_installation(installation);
    return status_ok;
  }
  tell_installation_journal(installation, false, output);
  for (int index = 0; index < defaults_item_count; ++index) {
    output.out +=
        std::string(setting_name(index)) + "=" + shown_value(installation.block, index) + "\n";
  }
  close_installation(installation);
  return status_ok;
}

int check_get(const Invocation& invocation, Output& output) {
  const std::string& name = invocation.args[0];
  return find_setting(name) < 0 ? unknown_setting(output, name) : status_ok;
}

int run_get(const Invocation& invocation, Output& output) {
  const int index = find_setting(invocation.args[0]);
  Installation installation;
  if (!open_installation(installation, ExeUse::inspect, invocation.wait_ms, output)) {
    return reported_status(output);
  }
  tell_installation_journal(installation, false, output);
  if (has_option(invocation, "--json")) {
    std::uint16_t raw = 0;
    std::vector<JsonMember> members = {
        {"name", json_string(setting_name(index))},
        {"value", json_value(installation.block, index)},
        {"unknown", json_bool(unknown_stored_value(installation.block, index, raw))}};
    if (installation.journal.verdict.status != JournalStatus::none) {
      members.push_back(journal_member(installation.journal));
    }
    output.out += json_object(members);
  } else {
    output.out += shown_value(installation.block, index) + "\n";
  }
  close_installation(installation);
  return status_ok;
}

int check_set(const Invocation& invocation, Output& output) {
  std::vector<Pair> pairs;
  return parse_pairs(invocation.args, pairs, output) ? status_ok : status_usage_error;
}

int run_set(const Invocation& invocation, Output& output) {
  std::vector<Pair> pairs;
  if (!parse_pairs(invocation.args, pairs, output)) {
    return status_usage_error;
  }
  const bool dry_run = has_option(invocation, "-n");
  Installation installation;
  if (!open_installation(installation, dry_run ? ExeUse::predict : ExeUse::change,
                         invocation.wait_ms, output)) {
    return reported_status(output);
  }
  if (dry_run) {
    tell_installation_journal(installation, false, output);
  }
  ConfigBlock block = installation.block;
  std::vector<KeptSetting> kept;
  for (const Pair& pair : pairs) {
    std::string error;
    if (apply_setting(block, pair.index, pair.value, error)) {
      continue;
    }
    if (!kept_by_stored_value(block, pair)) {
      close_installation(installation);
      return fail(output, status_usage_error, printable(*pair.text) + ": " + error);
    }
    // The installer cannot change such a value either: the other pairs still go on.
    kept.push_back({pair.index, json_value(block, pair.index), pair.value});
    warn(output, printable(*pair.text) + ": kept at " + shown_value(block, pair.index) +
                     ": the installer shows no word for the stored value, and Enter does not " +
                     "change it");
  }
  const std::vector<SettingChange> changes = net_changes(installation.block, pairs);
  // Nothing to change: PTM.EXE is not even opened for writing.
  const bool unchanged = block.bytes == installation.block.bytes;
  if (unchanged) {
    warn_if_installer_would_stop(installation, output);
  }
  // -n goes as far as the write and fails where it would.
  const bool predicted =
      !dry_run || unchanged || check_installation_block_write(installation, output);
  if (predicted && !unchanged && dry_run) {
    warn_if_shared(links_of(::fileno(installation.target.stream)), exe_file_name, output);
  }
  const bool written =
      predicted && (dry_run || unchanged || write_installation_block(installation, block, output));
  close_installation(installation);
  if (!written) {
    return reported_status(output);
  }
  if (dry_run || has_option(invocation, "--json")) {
    output.out +=
        changes_text(changes, kept, has_option(invocation, "--json"), installation.journal);
  }
  return status_ok;
}

int offer_settings(const ProgramSpec&, std::string_view, Output& output) {
  for (int index = 0; index < defaults_item_count; ++index) {
    add_candidate(output, setting_name(index));
  }
  return status_ok;
}

// The words a setting shows are found as the screen shows them: Enter pressed on the item, from
// the first of its listed values, until it comes back to a value it showed. A typed setting has
// none.
int offer_setting_words(const ProgramSpec&, std::string_view name, Output& output) {
  const int index = find_setting(name);
  if (index < 0) {
    return fail(output, status_usage_error, "unknown setting '" + printable(name) + "'");
  }
  for (const std::string& word : item_words(index)) {
    add_candidate(output, glyph_text(word));
  }
  return status_ok;
}

} // namespace ptm
