// The replaceable texts of the installer (one numbered slot per row of the slot table), the
// fixed menu titles, and the frame every screen begins with.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "texts/slot_table.h"

namespace ptm {

constexpr int message_slot_count = static_cast<int>(slot_table.size());
constexpr std::size_t message_slot_size = 42;
// The longest text a slot holds with its terminating zero.
constexpr std::size_t longest_slot_text = message_slot_size - 1;

// Tells whether every built-in text fits its slot with its terminating zero.
constexpr bool built_in_texts_fit() {
  for (const SlotRow& row : slot_table) {
    if (row.text.size() > longest_slot_text) {
      return false;
    }
  }
  return true;
}
static_assert(built_in_texts_fit(), "a built-in text fits its slot");

using MessageSlot = std::array<char, message_slot_size>;

struct MessageTable {
  std::array<MessageSlot, message_slot_count> slots{};
};

// The one table of the run; text overrides write it before anything is shown.
MessageTable& message_table();
// The built-in texts, each padded with zeros to the end of its slot.
const MessageTable& default_message_table();
// Puts the built-in texts back into every slot.
void restore_default_messages();
// Returns the text of `slot_number`: up to its zero, or all 42 bytes when it has none.
std::string_view message_text(int slot_number);
// Returns the text of `slot_number` in `table` likewise; empty for a number that is no slot.
std::string_view slot_text(const MessageTable& table, int slot_number);
// Returns `text` with its first "%s" replaced by `name` and every "%%" by "%"; everything else,
// other conversions included, stays as it stands. Replaced texts never reach a printf.
std::string expand_name(std::string_view text, std::string_view name);

// The fixed titles of the main menu that are not a driver kind's (driver_kinds.h has those);
// the first also stands at column 60 of every title bar.
namespace title {
constexpr int defaults = 0;
constexpr int abort = 1;
constexpr int save = 2;
} // namespace title
constexpr int title_count = 3;
extern const std::array<const char*, title_count> title_table;

// Clears the screen, draws the inverse title bar (banner and title) and the inverse status
// line, and leaves attribute 7 set.
void draw_frame();

} // namespace ptm
