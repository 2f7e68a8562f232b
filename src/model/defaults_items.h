// The items of the RUN TIME DEFAULTS screen as one table: where each stands, which text labels
// it, which field of the block it shows, and how Enter changes it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "config/config_block.h"
#include "texts/slot_table.h"

namespace ptm {

enum class ItemKind : std::uint8_t {
  cycle,       // a word stepping through its listed values
  word_toggle, // a word, written as 0 or 0xFFFF
  byte_toggle, // a byte, written as 0 or 0xFF
  bit_flip,    // one bit of a flag word
  typed_text,  // a text typed in the field editor, kept when the entry is empty
  page_delay,  // a number typed in the field editor
  export_path, // a directory typed in the field editor, kept when the entry is empty
  pub_path,    // a directory typed in the field editor, stored even when empty
};

// The texts shown for the values of a cycled word, one per value from `first` on.
struct ValueWords {
  std::uint16_t first;
  std::uint8_t count;
  const int* slots;         // message slots of the texts, or nullptr for fixed texts
  const char* const* fixed; // the fixed texts, when there are no slots
  const char* fixed_format; // how a fixed text is written
  bool strays_to_first;     // Enter turns a value outside the list into `first`
};

struct DefaultsItem {
  const char* name; // the setting's name, as the command line and the translations know it
  int row;          // screen row, counted from 1
  int label_slot;   // message slot of the label, the one keyed by the name
  ItemKind kind;
  std::uint16_t offset;              // offset of the field in the block
  std::uint16_t width = 0;           // text fields: bytes of the field
  std::int16_t max_len = 0;          // typed items: most characters typed
  std::uint16_t mask = 0;            // bit flips: the bit
  bool yes_when_set = true;          // bit flips: the answer while the bit is set
  const ValueWords* words = nullptr; // cycles: the value texts
};

// One label per setting.
constexpr int defaults_item_count = slot_count_of(SlotForm::label);
constexpr int defaults_item_column = 4;
// Typed values are edited from here, behind the built-in labels and their blank.
constexpr int defaults_field_column = defaults_item_column + 28;

extern const std::array<DefaultsItem, defaults_item_count> defaults_items;

// Tells whether Enter on `item` opens the field editor: a typed text, number or directory, whose
// value the screen shows behind a blank of its own.
bool typed_item(const DefaultsItem& item);
// Returns the message slots of the value words `item` shows, by value (NO before YES for a
// yes/no item); empty for an item whose values are typed or fixed texts.
std::span<const int> value_word_slots(const DefaultsItem& item);

// Tells whether `index` names an item of the table.
constexpr bool is_item_index(int index) {
  return index >= 0 && index < defaults_item_count;
}
// Returns the value item `index` shows, in code page 437: the value word or fixed name with its
// padding, or the number or the stored text without the blank it stands behind on the screen;
// empty for a value the item shows no word for.
std::string item_value(const ConfigBlock& block, int index);
// Tells whether item `index` holds a stored value it shows no word for (a cycled word outside
// its list), and puts that word into `raw` when it does.
bool unknown_stored_value(const ConfigBlock& block, int index, std::uint16_t& raw);
// Carries out Enter on item `index` when it is cycled, toggled or flipped and returns true;
// returns false, changing nothing, for a typed item.
bool step_item(ConfigBlock& block, int index);

} // namespace ptm
