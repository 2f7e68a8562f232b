// The RUN TIME DEFAULTS screen: drawing an item from the table, acting on Enter by the item's
// kind, and the screen's loop over the items.
#include "screens/defaults_editor.h"

#include <array>
#include <string>

#include "console/console.h"
#include "console/field_editor.h"
#include "console/format.h"
#include "model/defaults_entry.h"
#include "model/defaults_items.h"
#include "platform/drive_path.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

constexpr std::size_t longest_filled_path = 79; // leaves room for the backslash and the zero

// Returns the value of item `index` as it stands behind its label: a typed value behind one
// blank.
std::string value_text(const ConfigBlock& block, int index) {
  const std::string value = item_value(block, index);
  return typed_item(defaults_items[static_cast<std::size_t>(index)]) ? " " + value : value;
}

// Returns the last screen row item `index` may write on: its own, for the last item the row
// above the status line. An item that reached the next one's row would hide its label there,
// and a shorter value drawn later would leave the rest behind.
int last_row_of(int index) {
  return index + 1 < defaults_item_count
             ? defaults_items[static_cast<std::size_t>(index) + 1].row - 1
             : screen_rows - 1;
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

// Edits the value of the typed `item` at the cursor, starting from its current value, and
// stores the entry by the item's rules; an entry the rules refuse leaves the field as it was.
void enter_typed_value(ConfigBlock& block, const DefaultsItem& item) {
  std::array<char, entry_size> entry{};
  const auto max_len = static_cast<std::int16_t>(entry_limit(item));
  const std::string current = item.kind == ItemKind::page_delay
                                  ? std::to_string(read_word(block, WordField{item.offset}))
                                  : read_text(block, TextField{item.offset, item.width});
  edit_field(max_len, current, entry.data());
  store_entry(block, item, entry.data());
}

} // namespace

void render_item(const ConfigBlock& block, int index, std::uint8_t attribute) {
  if (!is_item_index(index)) {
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
  console_write_clipped(value_text(block, index), last_row);
}

void act_on_item(ConfigBlock& block, int index) {
  if (!is_item_index(index) || step_item(block, index)) {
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
