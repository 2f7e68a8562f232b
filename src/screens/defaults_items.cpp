// The table of the RUN TIME DEFAULTS items and the fixed value texts, which text overrides do
// not replace.
#include "screens/defaults_items.h"

#include "config/config_block.h"
#include "main/message_table.h"

namespace ptm {
namespace {

// These constants drive the whole screen: drawing, cursor movement and Enter read an item's row,
// kind and offset from one table instead of having code for each setting. Small builder functions
// fill in the members a kind needs and leave the others at their defaults. A cycled item also
// points to a value list, which turns the stored word into a text and bounds the step to the next
// value.
constexpr const char* printer_names[] = {"PostScript ", "LaserJet   ", "Dot Matrix "};
constexpr const char* port_names[] = {"LPT1", "LPT2", "LPT3"};
constexpr const char* image_memory_texts[] = {" VIRTUAL             ", " EXTENDED            ",
                                              " EXPANDED            ", " EXTENDED OR VIRTUAL ",
                                              " EXPANDED OR VIRTUAL "};

// Position is the stored value minus the list's first value, so reordering these slots changes
// what existing values mean.
constexpr int mouse_slots[] = {slot::none, slot::view, slot::details};
constexpr int startup_slots[] = {slot::none, slot::new_file, slot::open, slot::about};
constexpr int menu_slots[] = {slot::pull_down, slot::drop_down};
// NO must stay first, because value_proper picks index 0 or 1 from the yes/no answer.
constexpr int yes_no_slots[] = {slot::no, slot::yes};

constexpr ValueWords printer_words{0, 3, nullptr, printer_names, " %s", false};
constexpr ValueWords port_words{0, 3, nullptr, port_names, " %s", false};
constexpr ValueWords mouse_words{0, 3, mouse_slots, nullptr, nullptr, false};
constexpr ValueWords startup_words{0, 4, startup_slots, nullptr, nullptr, false};
// The list starts at 1: word 1 shows pull_down, 2 shows drop_down, and Enter on 2 returns to 1. A
// stored 0 shows no text and Enter leaves it at 0.
constexpr ValueWords menu_words{1, 2, menu_slots, nullptr, nullptr, false};
// These texts carry their own leading blank, hence "%s" and not " %s". Enter steps 1 to 5 and back
// to 1, and also turns a stray 0 or 6 into 1.
constexpr ValueWords image_memory_words{1, 5, nullptr, image_memory_texts, "%s", true};

using K = ItemKind;

// A cycled word.
constexpr DefaultsItem cycle(const char* name, int row, int label, WordField f,
                             const ValueWords& words) {
  // Only the address of the value list is kept, so it must outlive the table; a temporary would
  // leave it dangling.
  return {.name = name,
          .row = row,
          .label_slot = label,
          .kind = K::cycle,
          .offset = f.offset,
          .words = &words};
}
// A yes/no word or byte.
constexpr DefaultsItem toggle(const char* name, int row, int label, K kind, std::uint16_t offset) {
  // The kind decides whether one or two bytes are read and written at the offset, so it must match
  // the field's size.
  return {.name = name, .row = row, .label_slot = label, .kind = kind, .offset = offset};
}
// One bit of a flag word.
constexpr DefaultsItem flip(const char* name, int row, int label, WordField f, std::uint16_t mask,
                            bool yes_when_set) {
  return {.name = name,
          .row = row,
          .label_slot = label,
          .kind = K::bit_flip,
          .offset = f.offset,
          .mask = mask,
          .yes_when_set = yes_when_set};
}
// A typed value held in a text field.
constexpr DefaultsItem typed(const char* name, int row, int label, K kind, TextField f,
                             std::int16_t max_len) {
  return {.name = name,
          .row = row,
          .label_slot = label,
          .kind = kind,
          .offset = f.offset,
          .width = f.width,
          .max_len = max_len};
}

} // namespace

// Array order is cursor order, and rows must ascend with it: an item's text may run up to the row
// before the next item's. Three items share tiff_flags, each flipping just its own mask.
const std::array<DefaultsItem, defaults_item_count> defaults_items = {{
    cycle("default_printer", 2, 10, field::default_printer, printer_words),
    cycle("printer_port", 3, 11, field::printer_port, port_words),
    {.name = "page_delay",
     .row = 4,
     .label_slot = 12,
     .kind = K::page_delay,
     .offset = field::page_delay.offset,
     .max_len = 5},
    toggle("show_export_results", 5, 13, K::word_toggle, field::show_export_results.offset),
    cycle("right_mouse_function", 6, 14, field::right_mouse_function, mouse_words),
    toggle("prompt_before_kill", 7, 15, K::byte_toggle, field::prompt_before_kill.offset),
    toggle("beep_when_done", 8, 16, K::byte_toggle, field::beep_when_done.offset),
    cycle("startup_function", 9, 17, field::startup_function, startup_words),
    typed("gallery_extension", 10, 18, K::typed_text, field::gallery_extension, 3),
    typed("save_screen_type", 11, 19, K::typed_text, field::save_screen_type, 3),
    cycle("menu_type", 12, 31, field::menu_type, menu_words),
    cycle("image_memory", 13, 20, field::image_memory, image_memory_words),
    flip("macbinary_header", 14, 36, field::macbinary_flags, macbinary_header_bit, true),
    flip("iff_compression", 15, 37, field::iff_flags, iff_compression_off_bit, false),
    flip("compress_tiff", 16, 38, field::tiff_flags, tiff_compression_off_bit, false),
    flip("expand_grey_tiff", 17, 39, field::tiff_flags, tiff_expand_grey_bit, true),
    flip("create_grey_tiff", 18, 40, field::tiff_flags, tiff_create_grey_bit, true),
    typed("export_type", 19, 41, K::typed_text, field::export_type, 3),
    typed("export_path", 20, 42, K::export_path, field::export_path, 32),
    typed("drive_map", 21, 21, K::typed_text, field::drive_map, 26),
    typed("pub_path", 22, 22, K::pub_path, field::pub_path, 48),
}};

// A new typed kind must be listed here, or its value is drawn without the separating blank.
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
      // value_proper indexes this result unchecked for yes/no items, so a new yes/no kind needs a
      // case here rather than the empty default.
      return yes_no_slots;
    default:
      return {};
  }
}

} // namespace ptm
