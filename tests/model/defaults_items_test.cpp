// The item table's reading of a stored value: which values an item shows no word for.
#include <gtest/gtest.h>

#include "config/config_block.h"
#include "model/defaults_items.h"
#include "sample/sample_files.h"

namespace ptm {
namespace {

// Returns the index of the item called `name`, or -1.
int index_of(std::string_view name) {
  for (int i = 0; i < defaults_item_count; ++i) {
    if (name == defaults_items[static_cast<std::size_t>(i)].name) {
      return i;
    }
  }
  return -1;
}

TEST(DefaultsItems, AnUnknownStoredValueIsACycledWordOutsideItsList) {
  const struct {
    const char* name;
    WordField field;
    std::uint16_t value;
    bool unknown;
  } cases[] = {
      {"menu_type", field::menu_type, 0, true},
      {"menu_type", field::menu_type, 1, false},
      {"menu_type", field::menu_type, 2, false},
      {"menu_type", field::menu_type, 3, true},
      {"image_memory", field::image_memory, 9, true},
      {"image_memory", field::image_memory, 5, false},
      {"default_printer", field::default_printer, 0xFFFF, true},
      {"printer_port", field::printer_port, 2, false},
      // A number, a yes or no: every stored value shows one.
      {"page_delay", field::page_delay, 65535, false},
      {"show_export_results", field::show_export_results, 7, false},
      {"macbinary_header", field::macbinary_flags, 0xFFFF, false},
  };
  for (const auto& c : cases) {
    ConfigBlock block = sample::sample_block();
    write_word(block, c.field, c.value);
    std::uint16_t raw = 1234;
    EXPECT_EQ(unknown_stored_value(block, index_of(c.name), raw), c.unknown)
        << c.name << " " << c.value;
    EXPECT_EQ(raw, c.unknown ? c.value : 1234) << c.name;
    EXPECT_EQ(item_value(block, index_of(c.name)).empty(), c.unknown) << c.name;
  }
  std::uint16_t raw = 0;
  EXPECT_FALSE(unknown_stored_value(sample::sample_block(), defaults_item_count, raw));
  EXPECT_FALSE(unknown_stored_value(sample::sample_block(), index_of("drive_map"), raw));
}

} // namespace
} // namespace ptm
