// Long texts on the RUN TIME DEFAULTS screen: each item, drawn with the longest label and the
// longest value it can have, stays on its own row (cut at column 80), so it hides no other
// item and leaves nothing behind once it is short again. Only the last item may go on into
// the empty rows below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "config/config_block.h"
#include "console/console.h"
#include "console/headless.h"
#include "model/defaults_items.h"
#include "sample/sample_files.h"
#include "screens/defaults_editor.h"
#include "support/screen_text.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

constexpr int last_index = defaults_item_count - 1;
constexpr int label_start = defaults_item_column - 1; // cells before the label

// The item of the table at `index`.
const DefaultsItem& item_at(int index) {
  return defaults_items[static_cast<std::size_t>(index)];
}

// A text of 41 characters, the longest a slot holds, starting with `first`.
std::string longest_text(char first, std::size_t size = message_slot_size - 1) {
  std::string text(size, '=');
  text.front() = first;
  text.back() = '|';
  return text;
}

// Replaces the text of slot `n`.
void replace_slot(int n, std::string_view text) {
  if (is_fixed_text(n)) {
    ASSERT_TRUE(set_fixed_text(message_table(), n, text)) << n;
    return;
  }
  MessageSlot& s = message_table().slots[static_cast<std::size_t>(n)];
  s.fill(0);
  std::copy(text.begin(), text.end(), s.begin());
}

// Gives item `index` the longest value it can show; returns the text drawn behind its label.
std::string make_value_long(ConfigBlock& block, int index) {
  const DefaultsItem& item = item_at(index);
  switch (item.kind) {
    case ItemKind::cycle:
      if (item.words->slots == nullptr) {
        // The port names, which no text replaces: the longest.
        write_word(block, WordField{item.offset}, 2);
        return " LPT3";
      }
      write_word(block, WordField{item.offset}, item.words->first);
      {
        // A word of the second half of the table holds no more than its room.
        const int word = item.words->slots[0];
        const std::string text = is_fixed_text(word)
                                     ? longest_text('W', static_cast<std::size_t>(text_room(word)))
                                     : longest_text('W');
        replace_slot(word, text);
        return text;
      }
    case ItemKind::page_delay:
      write_word(block, WordField{item.offset}, 65535);
      return " 65535";
    case ItemKind::typed_text:
    case ItemKind::export_path:
    case ItemKind::pub_path: {
      // The whole field without a terminator, as PTM.EXE may hold it.
      std::string text;
      for (int k = 0; k < item.width; ++k) {
        text += static_cast<char>('A' + k % 26);
        block.bytes[item.offset + k] = static_cast<std::uint8_t>(text.back());
      }
      return " " + text;
    }
    default:
      replace_slot(slot::yes, longest_text('Y'));
      replace_slot(slot::no, longest_text('Y'));
      return longest_text('Y');
  }
}

// The number of screen rows item `index` may use: its own, and for the last item the empty
// rows below it, up to the status line.
int rows_of(int index) {
  return index == last_index ? screen_rows - item_at(last_index).row : 1;
}

constexpr std::size_t line_size = screen_columns + 1; // a row and its line end

// The text of `count` rows from `first` on, each row ended by a line end.
std::string rows_text(int first, int count) {
  std::string text;
  for (int row = first; row < first + count; ++row) {
    text += test::row_text(row) + "\n";
  }
  return text;
}

// What item `index` draws in its rows on a screen that holds only the frame and that item.
std::string drawn_alone(const ConfigBlock& block, int index) {
  draw_frame();
  render_item(block, index, attr_normal);
  return rows_text(item_at(index).row, rows_of(index));
}

// The screen of the frame with each item's rows as the item draws them alone.
std::string composed(const std::array<std::string, defaults_item_count>& items) {
  draw_frame();
  std::string screen = rows_text(1, screen_rows);
  for (int index = 0; index < defaults_item_count; ++index) {
    const std::string& rows = items[static_cast<std::size_t>(index)];
    screen.replace(static_cast<std::size_t>(item_at(index).row - 1) * line_size, rows.size(), rows);
  }
  return screen;
}

// Draws the screen as entering it does (the frame, then every item) and returns it.
std::string drawn_whole(const ConfigBlock& block) {
  draw_frame();
  for (int index = 0; index < defaults_item_count; ++index) {
    render_item(block, index, attr_normal);
  }
  return rows_text(1, screen_rows);
}

class DefaultsLongValueTest : public ::testing::Test {
protected:
  void SetUp() override {
    restore_default_messages();
    start_headless({});
  }
  void TearDown() override {
    stop_headless();
    restore_default_messages();
  }
};

TEST_F(DefaultsLongValueTest, EveryItemStaysInItsRowsAndLeavesNoTail) {
  const ConfigBlock sample_block = sample::sample_block();
  for (int index = 0; index < defaults_item_count; ++index) {
    SCOPED_TRACE("item " + std::to_string(index));
    restore_default_messages();
    const std::string short_alone = drawn_alone(sample_block, index);

    ConfigBlock block = sample_block;
    const std::string label = longest_text('L');
    replace_slot(item_at(index).label_slot, label);
    const std::string value = make_value_long(block, index);
    std::array<std::string, defaults_item_count> alone;
    for (int k = 0; k < defaults_item_count; ++k) {
      alone[static_cast<std::size_t>(k)] = drawn_alone(block, k);
    }
    // Label and value, cut at column 80 of the last row the item may use.
    std::string cells = std::string(label_start, ' ') + label + value;
    cells.resize(static_cast<std::size_t>(rows_of(index) * screen_columns), ' ');
    std::string expected;
    for (std::size_t at = 0; at < cells.size(); at += screen_columns) {
      expected += cells.substr(at, screen_columns) + "\n";
    }
    EXPECT_EQ(alone[static_cast<std::size_t>(index)], expected);
    // Drawn together, no item covers another's rows.
    EXPECT_EQ(drawn_whole(block), composed(alone));

    // Short again and drawn once more, as the screen's loop does: nothing of it stays.
    restore_default_messages();
    render_item(sample_block, index, attr_normal);
    const std::string now = rows_text(1, screen_rows);
    alone[static_cast<std::size_t>(index)] = short_alone;
    EXPECT_EQ(now, composed(alone));
  }
}

} // namespace
} // namespace ptm
