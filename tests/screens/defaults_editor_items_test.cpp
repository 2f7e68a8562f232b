// Enter on every kind of RUN TIME DEFAULTS item, checked against the bytes of the block: cycles
// (values outside their lists included), toggles, bit flips, typed texts, the page delay and
// the two directories; each action touches only its own field.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/config_block.h"
#include "console/console.h"
#include "console/headless.h"
#include "platform/memory.h"
#include "sample/sample_files.h"
#include "screens/defaults_editor.h"
#include "support/screen_text.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

// The keys that type `text`, each byte as its character code.
std::vector<KeyCode> typing(std::string_view text) {
  std::vector<KeyCode> keys;
  for (char c : text) {
    // The cast through std::uint8_t keeps high bytes positive: 0x82 becomes key code 130, where a
    // signed char would give a negative number.
    keys.push_back(static_cast<std::uint8_t>(c));
  }
  return keys;
}

// The keys that empty the field, type `text` and end the edit.
std::vector<KeyCode> replace_with(std::string_view text) {
  // Typed characters go behind the prefilled text, so without this Esc the entry would be the old
  // text plus the new one.
  std::vector<KeyCode> keys{key::esc};
  for (KeyCode k : typing(text)) {
    keys.push_back(k);
  }
  keys.push_back(key::enter);
  return keys;
}

// Offsets where the two blocks differ outside [offset, offset + width).
std::vector<int> changes_outside(const ConfigBlock& before, const ConfigBlock& after, int offset,
                                 int width) {
  std::vector<int> changed;
  for (int k = 0; k < static_cast<int>(config_block_size); ++k) {
    // The range is half-open: offset 36 with width 2 exempts bytes 36 and 37. Changes inside it
    // are not reported, so a caller has to check the field's own value separately.
    const bool inside = k >= offset && k < offset + width;
    if (!inside && before.bytes[k] != after.bytes[k]) {
      changed.push_back(k);
    }
  }
  return changed;
}

// Each test gets the default messages, a fresh sample block and a headless console. Loops inside
// one test share the block, so a case must first write the value it starts from.
class DefaultsItemTest : public ::testing::Test {
protected:
  void SetUp() override {
    restore_default_messages();
    block = sample::sample_block();
    start_headless({});
  }
  void TearDown() override {
    // A test may have armed an allocation failure; it is cleared here so that it cannot strike in
    // a later test.
    fail_allocation_at(0);
    stop_headless();
  }

  // Presses Enter on item `index` with `keys` waiting for the field editor; returns whether
  // nothing outside [offset, offset + width) changed.
  bool enter(int index, std::vector<KeyCode> keys, int offset, int width) {
    const ConfigBlock before = block;
    // The headless console is started anew with this call's keys, so none left over from an
    // earlier edit can end up in this one.
    start_headless(std::move(keys));
    act_on_item(block, index);
    return changes_outside(before, block, offset, width).empty();
  }

  // The value cells of item `index` (columns 31 to 80 of its row), blanks trimmed on the right.
  std::string shown_value(int index) {
    render_item(block, index, attr_normal);
    // Item 0 stands on row 2, so item 11 is read from row 13. The blank between label and value is
    // part of the cells, which is why the expected texts begin with one.
    std::string text = test::cells_text(31, index + 2, 50);
    // When the cells are blank throughout, find_last_not_of gives npos, and npos + 1 wraps to 0,
    // so the whole text is erased. That is the "" the tables expect for a value without a name.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  ConfigBlock block;
};

// One step of a cycle: the word stored before Enter, the word expected after it, and the name
// shown for the first.
struct CycleCase {
  int index;
  WordField field;
  std::uint16_t from;
  std::uint16_t to;
  const char* shown_before; // the value cells, blanks trimmed on the right
};

// Rows with an empty name start from a value outside the item's list. Most items leave such a
// value as it is, but image memory goes to 1 from 0, 9 and 0x0102. The last of these also shows
// that the whole word counts: its low byte alone, 2, would show EXTENDED and step to 3.
const CycleCase cycle_cases[] = {
    {0, field::default_printer, 0, 1, " PostScript"},
    {0, field::default_printer, 1, 2, " LaserJet"},
    {0, field::default_printer, 2, 0, " Dot Matrix"},
    {0, field::default_printer, 3, 3, ""},
    {0, field::default_printer, 0xFFFF, 0xFFFF, ""},
    {1, field::printer_port, 0, 1, " LPT1"},
    {1, field::printer_port, 1, 2, " LPT2"},
    {1, field::printer_port, 2, 0, " LPT3"},
    {1, field::printer_port, 3, 3, ""},
    {4, field::right_mouse_function, 0, 1, " NONE"},
    {4, field::right_mouse_function, 1, 2, " VIEW"},
    {4, field::right_mouse_function, 2, 0, " DETAILS"},
    {4, field::right_mouse_function, 3, 3, ""},
    {7, field::startup_function, 0, 1, " NONE"},
    {7, field::startup_function, 1, 2, " NEW"},
    {7, field::startup_function, 2, 3, " OPEN"},
    {7, field::startup_function, 3, 0, " ABOUT"},
    {7, field::startup_function, 7, 7, ""},
    {10, field::menu_type, 1, 2, " PULL DOWN"},
    {10, field::menu_type, 2, 1, " DROP DOWN"},
    {10, field::menu_type, 0, 0, ""},
    {10, field::menu_type, 3, 3, ""},
    {11, field::image_memory, 1, 2, " VIRTUAL"},
    {11, field::image_memory, 2, 3, " EXTENDED"},
    {11, field::image_memory, 3, 4, " EXPANDED"},
    {11, field::image_memory, 4, 5, " EXTENDED OR VIRTUAL"},
    {11, field::image_memory, 5, 1, " EXPANDED OR VIRTUAL"},
    {11, field::image_memory, 0, 1, ""},
    {11, field::image_memory, 9, 1, ""},
    {11, field::image_memory, 0x0102, 1, ""},
};

TEST_F(DefaultsItemTest, CyclesStepThroughTheirListsOnly) {
  for (const CycleCase& c : cycle_cases) {
    SCOPED_TRACE("item " + std::to_string(c.index) + " from " + std::to_string(c.from));
    write_word(block, c.field, c.from);
    // The shown value has to be checked before Enter, which replaces the word it is drawn from.
    EXPECT_EQ(shown_value(c.index), c.shown_before);
    EXPECT_TRUE(enter(c.index, {}, c.field.offset, 2));
    EXPECT_EQ(read_word(block, c.field), c.to);
  }
}

TEST_F(DefaultsItemTest, FixedNamesAreWrittenInFull) {
  // The fixed texts carry their own trailing blanks: the cells behind them stay blank.
  write_word(block, field::default_printer, 0);
  render_item(block, 0, attr_normal);
  // This reads the raw cells because shown_value trims the right side and would hide anything left
  // there. The 13 cells are the leading blank, the ten letters of the name and two blanks.
  EXPECT_EQ(test::cells_text(31, 2, 13), " PostScript  ");
  write_word(block, field::image_memory, 1);
  render_item(block, 11, attr_normal);
  // The longest names of this item have 19 letters, so 21 cells cover the leading blank, the
  // longest name and one cell behind it.
  EXPECT_EQ(test::cells_text(31, 13, 21), " VIRTUAL             ");
}

struct ToggleCase {
  int index;
  int offset;
  int width; // 2: a word, 1: a byte
  std::uint16_t from;
  std::uint16_t to;
  const char* shown_before;
};

// A value counts as YES when it is not zero, so 0x8000, whose low byte is zero, still shows YES
// and turns into 0. From 0 the item writes all ones of its own width: 0xFFFF for the word, 0xFF
// for a byte. Bytes 38 and 39 are neighbours, so a word written for item 5 would reach into the
// field of item 6.
const ToggleCase toggle_cases[] = {
    {3, 36, 2, 0x0001, 0x0000, " YES"}, {3, 36, 2, 0x0000, 0xFFFF, " NO"},
    {3, 36, 2, 0x8000, 0x0000, " YES"}, {5, 38, 1, 0x01, 0x00, " YES"},
    {5, 38, 1, 0x00, 0xFF, " NO"},      {6, 39, 1, 0x80, 0x00, " YES"},
    {6, 39, 1, 0x00, 0xFF, " NO"},
};

// Reads the toggled value of a case: its word or its byte.
std::uint16_t toggle_value(const ConfigBlock& block, const ToggleCase& c) {
  const auto at = static_cast<std::uint16_t>(c.offset);
  // The byte is widened to 16 bits, so both widths can be compared with the case's `to`.
  return c.width == 2 ? read_word(block, WordField{at}) : read_byte(block, ByteField{at});
}

TEST_F(DefaultsItemTest, TogglesWriteZeroOrAllOnes) {
  for (const ToggleCase& c : toggle_cases) {
    SCOPED_TRACE("item " + std::to_string(c.index) + " from " + std::to_string(c.from));
    const auto at = static_cast<std::uint16_t>(c.offset);
    if (c.width == 2) {
      write_word(block, WordField{at}, c.from);
    } else {
      write_byte(block, ByteField{at}, static_cast<std::uint8_t>(c.from));
    }
    EXPECT_EQ(shown_value(c.index), c.shown_before);
    EXPECT_TRUE(enter(c.index, {}, c.offset, c.width));
    EXPECT_EQ(toggle_value(block, c), c.to);
  }
}

// One bit shown as YES or NO. With yes_when_set false the meaning is turned round: a set bit shows
// NO.
struct FlipCase {
  int index;
  WordField field;
  std::uint16_t mask;
  bool yes_when_set;
};

// Items 14, 15 and 16 keep their bits in the same word, so a flip that disturbed its neighbours
// would change another item's answer.
const FlipCase flip_cases[] = {
    {12, field::macbinary_flags, 0x0001, true}, {13, field::iff_flags, 0x0001, false},
    {14, field::tiff_flags, 0x0010, false},     {15, field::tiff_flags, 0x0040, true},
    {16, field::tiff_flags, 0x0008, true},
};

TEST_F(DefaultsItemTest, FlipsChangeOnlyTheirBit) {
  for (const FlipCase& c : flip_cases) {
    for (std::uint16_t start : {0x0000, 0xFFFF, 0x5A5A, 0xA5A5}) {
      SCOPED_TRACE("item " + std::to_string(c.index) + " from " + std::to_string(start));
      write_word(block, c.field, start);
      const bool set = (start & c.mask) != 0;
      EXPECT_EQ(shown_value(c.index), set == c.yes_when_set ? " YES" : " NO");
      EXPECT_TRUE(enter(c.index, {}, c.field.offset, 2));
      // enter() exempts both bytes of the word, so it is this comparison that catches a stray bit.
      // For item 14, 0x5A5A has bit 0x0010 set and must become 0x5A4A, while the answer goes from
      // NO to YES.
      EXPECT_EQ(read_word(block, c.field), start ^ c.mask);
      EXPECT_EQ(shown_value(c.index), set == c.yes_when_set ? " NO" : " YES");
    }
  }
}

TEST_F(DefaultsItemTest, CompressTiffTwiceRestoresTheWord) {
  // Here every bit but 0x0010, the one item 14 flips, is set.
  write_word(block, field::tiff_flags, 0xFFEF);
  act_on_item(block, 14);
  EXPECT_EQ(read_word(block, field::tiff_flags), 0xFFFF);
  act_on_item(block, 14);
  EXPECT_EQ(read_word(block, field::tiff_flags), 0xFFEF);
}

// One edit of a text item: the text stored first, the keys pressed and the text expected
// afterwards, without its terminator.
struct TextCase {
  const char* name;
  int index;
  TextField field;
  std::string start; // stored before the edit
  std::vector<KeyCode> keys;
  std::string stored;
};

// Only a to z are upper-cased: 0x82 and 0xE1 stay, and so do '`' and '{', the neighbours of that
// range. An emptied field keeps the old text, except for item 20, which stores "". Paths get a
// closing backslash after the cut: for "Z:\" and 70 letters, 3 + 45 = 48 characters remain and the
// backslash is the 49th. With 44 letters and a backslash, 3 + 44 + 1 = 48 already ends in one, so
// none is added.
const TextCase text_cases[] = {
    {"gallery_upper_cased", 8, field::gallery_extension, "GAL", replace_with("tif"), "TIF"},
    {"gallery_high_byte_kept", 8, field::gallery_extension, "GAL", replace_with("\x82x\xE1"),
     "\x82X\xE1"},
    {"gallery_only_a_to_z", 8, field::gallery_extension, "GAL", replace_with("{`~"), "{`~"},
    {"gallery_enter_keeps", 8, field::gallery_extension, "GAL", {key::enter}, "GAL"},
    {"gallery_esc_keeps", 8, field::gallery_extension, "GAL", {key::esc, key::enter}, "GAL"},
    {"gallery_typing_into_full_dropped", 8, field::gallery_extension, "GAL", typing("x\r"), "GAL"},
    {"gallery_backspace_then_type",
     8,
     field::gallery_extension,
     "GAL",
     {key::backspace, 'f', key::enter},
     "GAF"},
    {"save_screen_type", 9, field::save_screen_type, "PCX", replace_with("gif"), "GIF"},
    {"export_type", 17, field::export_type, "TIF", replace_with("bmp"), "BMP"},
    {"drive_map_26", 19, field::drive_map, "ABCD", replace_with("abcdefghijklmnopqrstuvwxyz!"),
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"drive_map_esc_keeps", 19, field::drive_map, "ABCD", {key::esc, key::enter}, "ABCD"},
    {"export_path_gets_backslash", 18, field::export_path, "X:\\", replace_with("c:\\out"),
     "C:\\OUT\\"},
    {"export_path_with_backslash", 18, field::export_path, "X:\\", replace_with("D:\\"), "D:\\"},
    {"export_path_esc_keeps", 18, field::export_path, "X:\\", {key::esc, key::enter}, "X:\\"},
    {"export_path_32_typed", 18, field::export_path, "X:\\", replace_with(std::string(40, 'p')),
     std::string(32, 'P') + "\\"},
    {"pub_path_gets_backslash", 20, field::pub_path, "C:\\PTM\\", replace_with("c:\\pub"),
     "C:\\PUB\\"},
    {"pub_path_emptied", 20, field::pub_path, "C:\\PTM\\", {key::esc, key::enter}, ""},
    {"pub_path_48_typed", 20, field::pub_path, "", replace_with(std::string(60, 'q')),
     std::string(48, 'Q') + "\\"},
    {"pub_path_deep_cut_to_48",
     20,
     field::pub_path,
     "Z:\\" + std::string(70, 'D'),
     {key::enter},
     "Z:\\" + std::string(45, 'D') + "\\"},
    {"pub_path_48th_is_backslash",
     20,
     field::pub_path,
     "Z:\\" + std::string(44, 'D') + "\\" + std::string(20, 'E'),
     {key::enter},
     "Z:\\" + std::string(44, 'D') + "\\"},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

// Both tests below run once for each TextCase, with the fixture's block and helpers.
class DefaultsTextTest : public DefaultsItemTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(DefaultsTextTest, StoresTheEntryByItsRules) {
  const TextCase& c = GetParam();
  // If the starting text did not fit its field, the case would test something else, so it stops
  // here.
  ASSERT_TRUE(write_text(block, c.field, c.start));
  EXPECT_TRUE(enter(c.index, c.keys, c.field.offset, c.field.width));
  EXPECT_EQ(read_text(block, c.field), c.stored);
  // The edit has to end through the listed keys, not because the queue ran out.
  EXPECT_FALSE(headless_stats().ran_dry);
}

// The bytes of a field behind the new terminator keep what they held.
TEST_P(DefaultsTextTest, KeepsTheBytesBehindTheTerminator) {
  const TextCase& c = GetParam();
  ASSERT_TRUE(write_text(block, c.field, c.start));
  // The copy is taken after write_text, so the rest of the starting text is part of what must
  // survive.
  const ConfigBlock before = block;
  start_headless(c.keys);
  act_on_item(block, c.index);
  // The terminator counts as written, hence the + 1. For pub_path_emptied the end is 1: byte 0
  // becomes the terminator, and the bytes of ":\PTM\" from byte 1 on must still be there.
  const std::size_t end = c.stored.size() + 1;
  for (std::size_t k = end; k < c.field.width; ++k) {
    EXPECT_EQ(block.bytes[c.field.offset + k], before.bytes[c.field.offset + k]) << k;
  }
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, which
// binds the `name` of any case added to the table.
INSTANTIATE_TEST_SUITE_P(Entries, DefaultsTextTest, ::testing::ValuesIn(text_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DefaultsItemTest, TypedFieldIsEditedFromColumn32) {
  write_text(block, field::gallery_extension, "GA");
  start_headless({key::enter});
  render_item(block, 8, attr_normal);
  act_on_item(block, 8);
  // The field shows its unused places as underscores: two letters in a field for three give one.
  EXPECT_EQ(test::cells_text(32, 10, 3), "GA_");
  // cells_text counts columns and rows from 1, screen_model from 0. Column 33 here is therefore
  // the cell at 34, and row 9 is the row read as 10 above.
  EXPECT_EQ(screen_model().column, 33); // behind the A
  EXPECT_EQ(screen_model().row, 9);
}

TEST_F(DefaultsItemTest, ReplacedLabelMovesTheValueButNotTheField) {
  write_text(block, field::gallery_extension, "GA");
  for (std::string_view label : {"Ext:", "        Extension of the gallery files:"}) {
    SCOPED_TRACE(std::string(label));
    MessageSlot& slot = message_table().slots[18];
    // Clearing the slot first ends the new label with a zero and leaves nothing of a longer old
    // one behind it.
    slot.fill(0);
    std::copy(label.begin(), label.end(), slot.begin());
    start_headless({key::enter});
    render_item(block, 8, attr_normal);
    // Labels start at column 4 and the value follows directly: "Ext:" puts it at column 8, the 39
    // characters of the second label at column 43. The edit field checked below stays at column 32
    // in both cases.
    const int value_column = 4 + static_cast<int>(label.size());
    EXPECT_EQ(test::cells_text(value_column, 10, 3), " GA");
    act_on_item(block, 8);
    EXPECT_EQ(test::cells_text(32, 10, 3), "GA_");
    EXPECT_EQ(screen_model().column, 33); // behind the A
  }
  // TearDown does not restore the messages, so the changed label would otherwise remain in the
  // shared table after this test.
  restore_default_messages();
}

TEST_F(DefaultsItemTest, TextWithoutTerminatorIsPrefilledUpToItsWidth) {
  // The letters w to z fill all four bytes of the field, so no terminator is left inside it.
  for (int k = 0; k < 4; ++k) {
    block.bytes[field::gallery_extension.offset + k] = static_cast<std::uint8_t>('w' + k);
  }
  EXPECT_EQ(shown_value(8), " wxyz");
  EXPECT_TRUE(enter(8, {key::enter}, field::gallery_extension.offset, 4));
  // Storing needs one of the four bytes for the terminator, so the z is lost and three upper-cased
  // letters remain.
  EXPECT_EQ(read_text(block, field::gallery_extension), "WXY");
}

struct DelayCase {
  const char* entry;
  std::uint16_t stored; // the old value is 5
};

// An entry is read as leading blanks, one sign, then digits up to the first other character;
// without digits it gives 0. Results from 0 to 254 are stored, while an empty entry or a result
// outside that range keeps the 5. "65536" must keep it too, which shows that the number is not cut
// to 16 bits, where it would become 0.
const DelayCase delay_cases[] = {
    {"254", 254}, {"255", 5}, {"007", 7}, {" 12", 12}, {"12ab", 12}, {"ab", 0},
    {"-1", 5},    {"", 5},    {"+7", 7},  {"0", 0},    {"99999", 5}, {"-0", 0},
    {"  3", 3},   {"1 2", 1}, {"2-5", 2}, {"+-3", 0},  {"65536", 5}, {"25a4", 25},
};

TEST_F(DefaultsItemTest, PageDelayEntries) {
  for (const DelayCase& c : delay_cases) {
    SCOPED_TRACE(std::string("entry \"") + c.entry + "\"");
    // The old value is set again for each case, because an earlier entry may have replaced it.
    write_word(block, field::page_delay, 5);
    EXPECT_TRUE(enter(2, replace_with(c.entry), field::page_delay.offset, 2));
    EXPECT_EQ(read_word(block, field::page_delay), c.stored);
  }
}

TEST_F(DefaultsItemTest, PageDelayIsPrefilledInDecimal) {
  write_word(block, field::page_delay, 65535);
  EXPECT_EQ(shown_value(2), " 65535");
  start_headless({key::enter});
  render_item(block, 2, attr_normal);
  act_on_item(block, 2);
  EXPECT_EQ(test::cells_text(32, 4, 5), "65535");
  EXPECT_EQ(read_word(block, field::page_delay), 65535); // out of range: kept
  write_word(block, field::page_delay, 7);
  // The typed 0 lands behind the prefilled "7", so the entry reads "70".
  EXPECT_TRUE(enter(2, {'0', key::enter}, field::page_delay.offset, 2));
  EXPECT_EQ(read_word(block, field::page_delay), 70);
}

TEST_F(DefaultsItemTest, NoEditorBufferCountsAsAnEmptyEntry) {
  const ConfigBlock before = block;
  // These items ignore an empty entry, so the block must stay unchanged through the whole loop.
  for (int index : {2, 8, 9, 17, 18, 19}) {
    SCOPED_TRACE(index);
    start_headless({'Q', key::enter});
    // The first allocation from here on fails, which is the one for the editor's buffer.
    fail_allocation_at(1);
    act_on_item(block, index);
    EXPECT_EQ(block.bytes, before.bytes);
  }
  // Path to PUB.RES stores even the empty entry.
  fail_allocation_at(1);
  act_on_item(block, 20);
  EXPECT_EQ(read_text(block, field::pub_path), "");
  // A width of 1 exempts only the first byte: storing the empty text writes the terminator and
  // leaves the rest of the old path in place.
  EXPECT_TRUE(changes_outside(before, block, field::pub_path.offset, 1).empty());
}

TEST_F(DefaultsItemTest, IndexOutsideTheTableDoesNothing) {
  const ConfigBlock before = block;
  start_headless({});
  // The items run from 0 to 20, so -1 and 21 are the nearest indexes outside on either side.
  for (int index : {-1, 21, 1000}) {
    render_item(block, index, attr_inverse);
    act_on_item(block, index);
  }
  EXPECT_EQ(block.bytes, before.bytes);
  EXPECT_EQ(test::screen_snapshot().find('R'), std::string::npos);
}

} // namespace
} // namespace ptm
