// The look-ups of the table of texts, both halves, by number and by key.
#include "texts/slot_table.h"

namespace ptm {

const SlotRow* slot_row(int slot_number) {
  if (slot_number < 0 || slot_number >= text_count) {
    return nullptr;
  }
  // The row lives in a constant table, so the pointer stays valid for the whole run. Numbers 0 to
  // 47 lead to the slots and 48 onwards to the second half.
  return &slot_rows::row_at(static_cast<std::size_t>(slot_number));
}

SlotForm slot_form(int slot_number) {
  const SlotRow* row = slot_row(slot_number);
  return row != nullptr ? row->form : SlotForm::unused;
}

std::string slot_key(int slot_number) {
  const SlotRow* row = slot_row(slot_number);
  return row != nullptr ? std::string(row->key) : std::string();
}

int slot_of_key(std::string_view key) {
  for (int n = 0; n < text_count; ++n) {
    const SlotRow& row = slot_rows::row_at(static_cast<std::size_t>(n));
    // Unused slots have empty keys, so without the first test an empty key would find slot 2. The
    // first match is enough because keys_unique allows no second.
    if (!key.empty() && row.key == key) {
      return row.number;
    }
  }
  return -1;
}

int text_room(int slot_number) {
  const SlotRow* row = slot_row(slot_number);
  return row != nullptr ? row->room : 0;
}

std::string_view slot_occasion(int slot_number) {
  const SlotRow* row = slot_row(slot_number);
  return row != nullptr ? row->occasion : std::string_view();
}

std::string_view built_in_text(int slot_number) {
  const SlotRow* row = slot_row(slot_number);
  return row != nullptr ? row->text : std::string_view();
}

std::string_view labelled_setting(int slot_number) {
  const SlotRow* row = slot_row(slot_number);
  if (row == nullptr || row->form != SlotForm::label) {
    return {};
  }
  // The prefix is sure to be there, since rows_keep_their_forms checks it for every label:
  // "label.page_delay" gives "page_delay".
  return row->key.substr(label_key_prefix.size());
}

} // namespace ptm
