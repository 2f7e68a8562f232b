// The look-ups of the slot table by number and by key.
#include "texts/slot_table.h"

namespace ptm {

const SlotRow* slot_row(int slot_number) {
  if (slot_number < 0 || slot_number >= static_cast<int>(slot_table.size())) {
    return nullptr;
  }
  return &slot_table[static_cast<std::size_t>(slot_number)];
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
  for (const SlotRow& row : slot_table) {
    if (!key.empty() && row.key == key) {
      return row.number;
    }
  }
  return -1;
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
  return row->key.substr(label_key_prefix.size());
}

} // namespace ptm
