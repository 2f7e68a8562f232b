// The RUN TIME DEFAULTS screen: drawing an item from the table, acting on Enter by the item's
// kind, and the screen's loop over the items.
#include "screens/defaults_editor.h"

#include <cstdarg>
#include <string>

#include "console/console.h"
#include "console/drive_path.h"
#include "console/format.h"
#include "main/message_table.h"
#include "screens/defaults_entry.h"
#include "screens/defaults_items.h"

namespace ptm {
namespace {

constexpr std::size_t longest_filled_path = 79; // leaves room for the backslash and the zero

// Tells whether `index` names an item of the table.
bool valid_index(int index) {
  return index >= 0 && index < defaults_item_count;
}

// Returns the word of a cycled or flag item.
std::uint16_t item_word(const ConfigBlock& block, const DefaultsItem& item) {
  return read_word(block, WordField{item.offset});
}

// Returns whether a yes/no item currently answers yes.
bool answers_yes(const ConfigBlock& block, const DefaultsItem& item) {
  switch (item.kind) {
    case ItemKind::word_toggle:
      return item_word(block, item) != 0;
    case ItemKind::byte_toggle:
      return read_byte(block, ByteField{item.offset}) != 0;
    default:
      return ((item_word(block, item) & item.mask) != 0) == item.yes_when_set;
  }
}

// Returns `format` expanded with the arguments that follow, as console_print expands it.
std::string formatted(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  format_text(out, format, args);
  va_end(args);
  return out;
}

// Returns the text of a cycled value, or nothing for a value outside the list.
std::string cycle_value_text(const ValueWords& words, std::uint16_t value) {
  if (value < words.first || value - words.first >= words.count) {
    return {};
  }
  const int k = value - words.first;
  if (words.slots != nullptr) {
    return std::string(message_text(words.slots[k]));
  }
  return formatted(words.fixed_format, words.fixed[k]);
}

// Returns the value of `item`: its word with the word's padding, or its number or typed text.
std::string value_proper(const ConfigBlock& block, const DefaultsItem& item) {
  switch (item.kind) {
    case ItemKind::cycle:
      return cycle_value_text(*item.words, item_word(block, item));
    case ItemKind::page_delay:
      return std::to_string(item_word(block, item));
    case ItemKind::typed_text:
    case ItemKind::export_path:
    case ItemKind::pub_path:
      return read_text(block, TextField{item.offset, item.width});
    default:
      return std::string(message_text(value_word_slots(item)[answers_yes(block, item) ? 1 : 0]));
  }
}

// Returns the value of `item` as it stands behind its label: a typed value behind one blank.
std::string value_text(const ConfigBlock& block, const DefaultsItem& item) {
  return typed_item(item) ? " " + value_proper(block, item) : value_proper(block, item);
}

// Returns the last screen row item `index` may write on: its own, for the last item the row
// above the status line. An item that reached the next one's row would hide its label there,
// and a shorter value drawn later would leave the rest behind.
int last_row_of(int index) {
  return index + 1 < defaults_item_count
             ? defaults_items[static_cast<std::size_t>(index) + 1].row - 1
             : screen_rows - 1;
}

// Returns the value that follows `value` in the cycle of `words`; a value outside the list
// stays, or restarts the list where the item says so.
std::uint16_t next_in_cycle(const ValueWords& words, std::uint16_t value) {
  const bool listed = value >= words.first && value - words.first < words.count;
  if (!listed) {
    return words.strays_to_first ? words.first : value;
  }
  return value - words.first + 1 < words.count ? value + 1 : words.first;
}

// Fills an empty pub_path from the current directory and gives it its closing backslash.
void prepare_pub_path(ConfigBlock& block) {
  std::string path = read_text(block, field::pub_path);
  if (path.empty()) {
    std::string directory;
    if (current_drive_path(directory) && directory.size() <= longest_filled_path) {
      path = directory;
    }
  }
  // A longer text read from the file has no room for the backslash; it stays as it is.
  if (!path.empty() && path.back() != '\\' && path.size() <= longest_filled_path) {
    path += '\\';
  }
  if (path != read_text(block, field::pub_path)) {
    write_text(block, field::pub_path, path);
  }
}

// Returns the item the cursor goes to from `n` on `k`.
int move_cursor(int n, KeyCode k) {
  switch (k) {
    case key::up:
      return n == 0 ? defaults_item_count - 1 : n - 1;
    case key::down:
      return n == defaults_item_count - 1 ? 0 : n + 1;
    case key::home:
      return 0;
    case key::end:
      return defaults_item_count - 1;
    default:
      return n;
  }
}

// Blanks the rows between the last item and the status line before the last item is drawn:
// they hold nothing but the run-on of its value, so a shorter value leaves no tail behind.
void clear_rows_below_last(const DefaultsItem& item) {
  if (&item != &defaults_items.back()) {
    return;
  }
  set_attribute(attr_normal);
  for (int row = item.row + 1; row < screen_rows; ++row) {
    go_to(1, row);
    clear_to_eol();
  }
}

} // namespace

void render_item(const ConfigBlock& block, int index, std::uint8_t attribute) {
  if (!valid_index(index)) {
    return;
  }
  const DefaultsItem& item = defaults_items[static_cast<std::size_t>(index)];
  clear_rows_below_last(item);
  go_to(defaults_item_column, item.row);
  set_attribute(attr_normal);
  clear_to_eol();
  const int last_row = last_row_of(index);
  set_attribute(attribute);
  console_write_clipped(message_text(item.label_slot), last_row);
  set_attribute(attr_normal);
  console_write_clipped(value_text(block, item), last_row);
}

std::string item_value(const ConfigBlock& block, int index) {
  if (!valid_index(index)) {
    return {};
  }
  return value_proper(block, defaults_items[static_cast<std::size_t>(index)]);
}

bool step_item(ConfigBlock& block, int index) {
  if (!valid_index(index)) {
    return false;
  }
  const DefaultsItem& item = defaults_items[static_cast<std::size_t>(index)];
  switch (item.kind) {
    case ItemKind::cycle:
      write_word(block, WordField{item.offset}, next_in_cycle(*item.words, item_word(block, item)));
      return true;
    case ItemKind::word_toggle:
      write_word(block, WordField{item.offset}, answers_yes(block, item) ? 0 : 0xFFFF);
      return true;
    case ItemKind::byte_toggle:
      write_byte(block, ByteField{item.offset}, answers_yes(block, item) ? 0 : 0xFF);
      return true;
    case ItemKind::bit_flip:
      write_word(block, WordField{item.offset}, item_word(block, item) ^ item.mask);
      return true;
    default:
      return false;
  }
}

void act_on_item(ConfigBlock& block, int index) {
  if (!valid_index(index) || step_item(block, index)) {
    return;
  }
  const DefaultsItem& item = defaults_items[static_cast<std::size_t>(index)];
  go_to(defaults_field_column, item.row);
  enter_typed_value(block, item);
}

void defaults_editor(ConfigBlock& block) {
  draw_frame();
  prepare_pub_path(block);
  for (int index = 0; index < defaults_item_count; ++index) {
    render_item(block, index, attr_normal);
  }
  int n = 0;
  for (;;) {
    render_item(block, n, attr_inverse);
    hide_cursor();
    const KeyCode k = read_key();
    render_item(block, n, attr_normal);
    if (k == key::f9 || k == key::f10) {
      return;
    }
    if (k == key::enter) {
      act_on_item(block, n);
    }
    n = move_cursor(n, k);
  }
}

} // namespace ptm
