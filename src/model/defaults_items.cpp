// The table of the RUN TIME DEFAULTS items and the port names, which text overrides do not
// replace; each item's label and value words are texts of the table of texts, by name.
#include "model/defaults_items.h"

#include <cstdarg>
#include <string>
#include <string_view>

#include "config/config_block.h"
#include "console/format.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

// The port names are the viewer's own names of the devices, the same in every language.
constexpr const char* port_names[] = {"LPT1", "LPT2", "LPT3"};

constexpr int printer_slots[] = {slot::postscript, slot::laserjet, slot::dot_matrix};
constexpr int image_memory_slots[] = {slot::virtual_memory, slot::extended, slot::expanded,
                                      slot::extended_or_virtual, slot::expanded_or_virtual};

constexpr int mouse_slots[] = {slot::none, slot::view, slot::details};
constexpr int startup_slots[] = {slot::none, slot::new_file, slot::open, slot::about};
constexpr int menu_slots[] = {slot::pull_down, slot::drop_down};
constexpr int yes_no_slots[] = {slot::no, slot::yes};

constexpr ValueWords printer_words{0, 3, printer_slots, nullptr, nullptr, false};
constexpr ValueWords port_words{0, 3, nullptr, port_names, " %s", false};
constexpr ValueWords mouse_words{0, 3, mouse_slots, nullptr, nullptr, false};
constexpr ValueWords startup_words{0, 4, startup_slots, nullptr, nullptr, false};
constexpr ValueWords menu_words{1, 2, menu_slots, nullptr, nullptr, false};
constexpr ValueWords image_memory_words{1, 5, image_memory_slots, nullptr, nullptr, true};

using K = ItemKind;

// A cycled word.
consteval DefaultsItem cycle(const char* name, int row, WordField f, const ValueWords& words) {
  return {.name = name,
          .row = row,
          .label_slot = label_slot_of(name),
          .kind = K::cycle,
          .offset = f.offset,
          .words = &words};
}
// A yes/no word or byte.
consteval DefaultsItem toggle(const char* name, int row, K kind, std::uint16_t offset) {
  return {
      .name = name, .row = row, .label_slot = label_slot_of(name), .kind = kind, .offset = offset};
}
// One bit of a flag word.
consteval DefaultsItem flip(const char* name, int row, WordField f, std::uint16_t mask,
                            bool yes_when_set) {
  return {.name = name,
          .row = row,
          .label_slot = label_slot_of(name),
          .kind = K::bit_flip,
          .offset = f.offset,
          .mask = mask,
          .yes_when_set = yes_when_set};
}
// A typed value held in a text field.
consteval DefaultsItem typed(const char* name, int row, K kind, TextField f, std::int16_t max_len) {
  return {.name = name,
          .row = row,
          .label_slot = label_slot_of(name),
          .kind = kind,
          .offset = f.offset,
          .width = f.width,
          .max_len = max_len};
}
// A number typed in the field editor.
consteval DefaultsItem number(const char* name, int row, WordField f, std::int16_t max_len) {
  return {.name = name,
          .row = row,
          .label_slot = label_slot_of(name),
          .kind = K::page_delay,
          .offset = f.offset,
          .max_len = max_len};
}

} // namespace

// Each item is labelled by the slot whose key names it ("label.page_delay").
constexpr std::array<DefaultsItem, defaults_item_count> defaults_items = {{
    cycle("default_printer", 2, field::default_printer, printer_words),
    cycle("printer_port", 3, field::printer_port, port_words),
    number("page_delay", 4, field::page_delay, 5),
    toggle("show_export_results", 5, K::word_toggle, field::show_export_results.offset),
    cycle("right_mouse_function", 6, field::right_mouse_function, mouse_words),
    toggle("prompt_before_kill", 7, K::byte_toggle, field::prompt_before_kill.offset),
    toggle("beep_when_done", 8, K::byte_toggle, field::beep_when_done.offset),
    cycle("startup_function", 9, field::startup_function, startup_words),
    typed("gallery_extension", 10, K::typed_text, field::gallery_extension, 3),
    typed("save_screen_type", 11, K::typed_text, field::save_screen_type, 3),
    cycle("menu_type", 12, field::menu_type, menu_words),
    cycle("image_memory", 13, field::image_memory, image_memory_words),
    flip("macbinary_header", 14, field::macbinary_flags, macbinary_header_bit, true),
    flip("iff_compression", 15, field::iff_flags, iff_compression_off_bit, false),
    flip("compress_tiff", 16, field::tiff_flags, tiff_compression_off_bit, false),
    flip("expand_grey_tiff", 17, field::tiff_flags, tiff_expand_grey_bit, true),
    flip("create_grey_tiff", 18, field::tiff_flags, tiff_create_grey_bit, true),
    typed("export_type", 19, K::typed_text, field::export_type, 3),
    typed("export_path", 20, K::export_path, field::export_path, 32),
    typed("drive_map", 21, K::typed_text, field::drive_map, 26),
    typed("pub_path", 22, K::pub_path, field::pub_path, 48),
}};

namespace {

// Tells whether every item has a name and no two share one, and so a label: with as many items
// as labels, every label labels exactly one item.
constexpr bool names_unique() {
  for (std::size_t i = 0; i < defaults_items.size(); ++i) {
    if (defaults_items[i].name == nullptr) {
      return false;
    }
    for (std::size_t j = i + 1; j < defaults_items.size(); ++j) {
      if (std::string_view(defaults_items[i].name) == defaults_items[j].name) {
        return false;
      }
    }
  }
  return true;
}
static_assert(names_unique(), "each label labels one setting");

} // namespace

bool typed_item(const DefaultsItem& item) {
  switch (item.kind) {
    case ItemKind::typed_text:
    case ItemKind::page_delay:
    case ItemKind::export_path:
    case ItemKind::pub_path:
      return true;
    default:
      return false;
  }
}

std::span<const int> value_word_slots(const DefaultsItem& item) {
  switch (item.kind) {
    case K::cycle:
      return item.words->slots != nullptr
                 ? std::span<const int>(item.words->slots, item.words->count)
                 : std::span<const int>();
    case K::word_toggle:
    case K::byte_toggle:
    case K::bit_flip:
      return yes_no_slots;
    default:
      return {};
  }
}

namespace {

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

// Returns the value that follows `value` in the cycle of `words`; a value outside the list
// stays, or restarts the list where the item says so.
std::uint16_t next_in_cycle(const ValueWords& words, std::uint16_t value) {
  const bool listed = value >= words.first && value - words.first < words.count;
  if (!listed) {
    return words.strays_to_first ? words.first : value;
  }
  return value - words.first + 1 < words.count ? value + 1 : words.first;
}

} // namespace

std::string item_value(const ConfigBlock& block, int index) {
  if (!is_item_index(index)) {
    return {};
  }
  return value_proper(block, defaults_items[static_cast<std::size_t>(index)]);
}

bool unknown_stored_value(const ConfigBlock& block, int index, std::uint16_t& raw) {
  if (!is_item_index(index)) {
    return false;
  }
  const DefaultsItem& item = defaults_items[static_cast<std::size_t>(index)];
  if (item.kind != ItemKind::cycle) {
    return false; // every other item shows a word, a number or a text for any value
  }
  const std::uint16_t value = item_word(block, item);
  if (value >= item.words->first && value - item.words->first < item.words->count) {
    return false;
  }
  raw = value;
  return true;
}

bool step_item(ConfigBlock& block, int index) {
  if (!is_item_index(index)) {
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

} // namespace ptm
