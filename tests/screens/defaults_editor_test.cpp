// The RUN TIME DEFAULTS screen as a whole: golden screens, moving the cursor, the cursor on
// item 0 at every entry, leaving with F9 or F10, and the carried bytes of the block after a
// session of edits. The headless keyboard notes which item is highlighted at every key read.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/config_block.h"
#include "console/console.h"
#include "console/headless.h"
#include "sample/sample_files.h"
#include "screens/defaults_editor.h"
#include "support/screen_text.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

struct KeyRead {
  int highlighted; // the item whose label is in reverse, -1 for none, -2 for several
  bool cursor_visible;
  std::string value_row; // the highlighted item's row
};

std::vector<KeyRead> reads;
std::size_t golden_at = static_cast<std::size_t>(-1);
std::string golden_name;
std::string golden_result;

// Returns the item whose label cells are in reverse video, -1 when none is, -2 for several.
int highlighted_item() {
  int found = -1;
  for (int index = 0; index < 21; ++index) {
    if (test::attr_at(4, index + 2) == attr_inverse) {
      found = found == -1 ? index : -2;
    }
  }
  return found;
}

// Notes what the screen shows at a key read, and checks the golden screen at its read.
void note_key_read() {
  const int item = highlighted_item();
  reads.push_back({item, screen_model().cursor_visible, item >= 0 ? test::row_text(item + 2) : ""});
  if (reads.size() - 1 == golden_at) {
    golden_result = test::check_golden(golden_name);
  }
}

// Tells whether Enter on item `index` opens the field editor.
bool typed_item(int index) {
  return index == 2 || index == 8 || index == 9 || (index >= 17 && index <= 20);
}

class DefaultsScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    restore_default_messages();
    block = sample::sample_block();
  }
  void TearDown() override {
    stop_headless();
    restore_default_messages();
  }

  // Runs the screen with `keys` and then F9; with `golden` set, the screen at key read `at` is
  // compared with that golden file.
  void run(std::vector<KeyCode> keys, const std::string& golden = "", std::size_t at = 0) {
    keys.push_back(key::f9);
    reads.clear();
    golden_name = golden;
    golden_at = golden.empty() ? static_cast<std::size_t>(-1) : at;
    golden_result = "golden screen not reached";
    start_headless(std::move(keys), recording(note_key_read));
    defaults_editor(block);
    EXPECT_FALSE(headless_stats().ran_dry);
    stop_headless();
  }

  ConfigBlock block;
};

TEST_F(DefaultsScreenTest, SampleScreen) {
  run({}, "defaults_sample");
  EXPECT_EQ(golden_result, "");
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads[0].highlighted, 0);
  EXPECT_FALSE(reads[0].cursor_visible);
}

TEST_F(DefaultsScreenTest, LabelsAndValuesStandWhereTheyBelong) {
  run({});
  EXPECT_EQ(test::cells_text(4, 2, 28), "           Default printer: ");
  EXPECT_EQ(test::cells_text(4, 22, 27), "           Path to PUB.RES:");
  EXPECT_EQ(test::cells_text(32, 22, 8), "C:\\PTM\\ ");
  EXPECT_EQ(test::cells_text(32, 10, 3), "GAL");
  EXPECT_EQ(test::row_text(23), std::string(80, ' '));
  EXPECT_EQ(test::row_text(24), std::string(80, ' '));
  for (int row = 2; row <= 22; ++row) {
    EXPECT_EQ(test::cells_text(1, row, 3), "   ") << row;
  }
}

TEST_F(DefaultsScreenTest, UnlistedValuesAndLongTexts) {
  write_word(block, field::default_printer, 3);
  write_word(block, field::printer_port, 0x0100);
  write_word(block, field::right_mouse_function, 5);
  write_word(block, field::startup_function, 9);
  write_word(block, field::menu_type, 0);
  write_word(block, field::image_memory, 0);
  write_word(block, field::page_delay, 65535);
  write_text(block, field::export_path, "C:\\" + std::string(56, 'E') + "\\");
  // A pub_path read without a terminator inside its field: all 81 bytes are shown.
  for (int k = 0; k < 81; ++k) {
    block.bytes[field::pub_path.offset + k] = static_cast<std::uint8_t>('0' + k % 10);
  }
  run({key::end}, "defaults_unlisted", 1);
  EXPECT_EQ(golden_result, "");
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads[1].highlighted, 20);
}

// A pub_path filled from a deep directory runs on into row 23; once a shorter value is stored,
// the rest of the old one must not stay behind there.
TEST_F(DefaultsScreenTest, ShorterPathLeavesNoTailOfTheLongerOne) {
  write_text(block, field::pub_path, "Z:\\" + std::string(70, 'D') + "\\");
  run({key::end, key::enter, key::esc, 'z', ':', '\\', key::enter});
  EXPECT_EQ(read_text(block, field::pub_path), "Z:\\");
  EXPECT_EQ(test::cells_text(31, 22, 5), " Z:\\ ");
  EXPECT_EQ(test::row_text(23), std::string(80, ' '));
  EXPECT_EQ(test::row_text(24), std::string(80, ' '));
}

// An export path read from PTM.EXE that is longer than its row stops at column 80: the drive
// map's label on the next row stays whole, while the path is shown and after a shorter one is
// typed.
TEST_F(DefaultsScreenTest, LongExportPathStaysInItsRow) {
  write_text(block, field::export_path, "C:\\" + std::string(70, 'E') + "\\");
  const auto padded = [](std::string text) {
    text.resize(80, ' ');
    return text;
  };
  const std::string drive_map_row = padded("                    Drive map: ABCD");
  run({key::end, key::up, key::up});
  EXPECT_EQ(test::row_text(20),
            padded("          Default export path: C:\\" + std::string(46, 'E')));
  EXPECT_EQ(test::row_text(21), drive_map_row);
  run({key::end, key::up, key::up, key::enter, key::esc, 'd', ':', key::enter});
  EXPECT_EQ(read_text(block, field::export_path), "D:\\");
  EXPECT_EQ(test::row_text(20), padded("          Default export path: D:\\"));
  EXPECT_EQ(test::row_text(21), drive_map_row);
}

TEST_F(DefaultsScreenTest, ReplacedLabelsAndWords) {
  auto& slots = message_table().slots;
  const auto replace = [&](int n, std::string_view text) {
    ASSERT_LT(text.size(), message_slot_size);
    slots[n].fill(0);
    std::copy(text.begin(), text.end(), slots[n].begin());
  };
  replace(10, "Printer (100%s):");
  replace(16, "    Beep when the work is all done:");
  replace(26, "[JA]");
  run({}, "defaults_replaced", 0);
  EXPECT_EQ(golden_result, "");
  EXPECT_EQ(test::cells_text(4, 2, 28), "Printer (100%s): LaserJet   ");
  EXPECT_EQ(test::cells_text(4, 5, 32), "       Show export results:[JA] ");
  EXPECT_EQ(test::cells_text(4, 8, 40), "    Beep when the work is all done: NO  ");
}

struct MoveCase {
  std::vector<KeyCode> keys;
  int highlighted; // after the last key
};

const MoveCase move_cases[] = {
    {{key::up}, 20},
    {{key::up, key::up}, 19},
    {{key::down}, 1},
    {{key::end}, 20},
    {{key::end, key::down}, 0},
    {{key::end, key::up}, 19},
    {{key::down, key::down, key::down, key::down, key::down, key::home}, 0},
    {{key::down, key::down, key::end, key::home, key::end}, 20},
    {{key::down, key::left, key::right, key::page_down, key::f1, key::esc, 'x', key::tab}, 1},
};

TEST_F(DefaultsScreenTest, CursorMovesAndWraps) {
  for (const MoveCase& c : move_cases) {
    run(c.keys);
    ASSERT_GT(reads.size(), c.keys.size());
    EXPECT_EQ(reads[c.keys.size()].highlighted, c.highlighted);
    for (const KeyRead& read : reads) {
      EXPECT_FALSE(read.cursor_visible);
    }
  }
}

TEST_F(DefaultsScreenTest, DownThroughEveryItemComesBackToTheFirst) {
  run(std::vector<KeyCode>(21, key::down));
  for (std::size_t k = 0; k <= 21; ++k) {
    EXPECT_EQ(reads[k].highlighted, static_cast<int>(k % 21)) << k;
  }
}

TEST_F(DefaultsScreenTest, EveryEntryStartsOnTheFirstItem) {
  run({key::down, key::down, key::down, key::f10});
  EXPECT_EQ(reads.back().highlighted, 3);
  run({key::end, key::f9});
  EXPECT_EQ(reads.front().highlighted, 0);
  run({key::f9});
  EXPECT_EQ(reads.front().highlighted, 0);
}

TEST_F(DefaultsScreenTest, F9AndF10LeaveAndKeepTheChanges) {
  for (KeyCode leave : {key::f9, key::f10}) {
    write_byte(block, field::beep_when_done, 0);
    run({key::down, key::down, key::down, key::down, key::down, key::down, key::enter, leave,
         key::enter});
    EXPECT_EQ(read_byte(block, field::beep_when_done), 0xFF);
    EXPECT_EQ(reads.size(), 8u); // nothing read after the key that left
    EXPECT_EQ(highlighted_item(), -1);
    // The highlighted item shows its new value at the next key read.
    EXPECT_EQ(reads[7].highlighted, 6);
    EXPECT_EQ(reads[7].value_row.substr(30, 5), message_text(slot::yes));
  }
}

TEST_F(DefaultsScreenTest, EditedValueIsRedrawnWithoutUnderscores) {
  run({key::down, key::down, key::down, key::down, key::down, key::down, key::down, key::down,
       key::enter, key::esc, 'x', key::enter, key::f10});
  EXPECT_EQ(read_text(block, field::gallery_extension), "X");
  EXPECT_EQ(test::cells_text(31, 10, 5), " X   ");
}

TEST_F(DefaultsScreenTest, CarriedBytesSurviveASessionOfEdits) {
  const ConfigBlock before = block;
  std::vector<KeyCode> keys;
  for (int round = 0; round < 3; ++round) {
    for (int index = 0; index < 21; ++index) {
      keys.push_back(key::home);
      keys.insert(keys.end(), static_cast<std::size_t>(index), key::down);
      keys.push_back(key::enter);
      if (typed_item(index)) {
        keys.insert(keys.end(), {key::esc, 'q', '\\', '1', key::enter});
      }
    }
  }
  keys.push_back(key::f10);
  run(keys);
  EXPECT_EQ(reads.size(), keys.size());
  const auto same = [&](int from, int to) {
    for (int k = from; k <= to; ++k) {
      EXPECT_EQ(block.bytes[k], before.bytes[k]) << "byte " << k;
    }
  };
  same(0, 9);
  same(16, 19);
  same(34, 35);
  same(241, 307);
  EXPECT_EQ(read_text(block, field::pub_path), "Q\\1\\");
  EXPECT_EQ(read_word(block, field::page_delay), 0); // no digits read as 0
}

} // namespace
} // namespace ptm
