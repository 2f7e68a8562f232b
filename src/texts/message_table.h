// The replaceable texts of the installer: one numbered slot per row of the first half of the
// table of texts, one text per row of its second half (the banner, the titles and the other
// texts the viewer's own installer keeps fixed); and the frame every screen begins with.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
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
// A text of the second half with room for its terminating zero.
using FixedText = std::array<char, longest_fixed_text + 1>;
constexpr int fixed_text_count = text_count - first_fixed_text;

struct MessageTable {
  std::array<MessageSlot, message_slot_count> slots{};
  std::array<FixedText, fixed_text_count> fixed{}; // text first_fixed_text + k in fixed[k]
};

// The one table of the run; text overrides write it before anything is shown.
MessageTable& message_table();
// The built-in texts, each padded with zeros to the end of its slot.
const MessageTable& default_message_table();
// Puts the built-in texts back into every slot.
void restore_default_messages();
// Returns the text of `slot_number`, of either half: up to its zero, or all 42 bytes of a slot
// that has none.
std::string_view message_text(int slot_number);
// Returns the text of `slot_number` in `table` likewise; empty for a number that is no text.
std::string_view slot_text(const MessageTable& table, int slot_number);
// Puts `text` in place of text `number` of the second half of `table`, whole; false, and
// nothing changed, when `number` is none of them or `text` is longer than its room.
bool set_fixed_text(MessageTable& table, int number, std::string_view text);
// Returns `text` with its first "%s" replaced by `name` and every "%%" by "%"; everything else,
// other conversions included, stays as it stands. Replaced texts never reach a printf.
std::string expand_name(std::string_view text, std::string_view name);
// Returns `text` with its "%d"s replaced by `numbers` in order and every "%%" by "%"; a %d past
// the numbers, and every other conversion, stays as it stands.
std::string expand_numbers(std::string_view text, std::initializer_list<int> numbers);

// Returns text `number`, a cause, as the line on standard error shows it: its code page 437
// bytes as UTF-8 glyphs, its "%s"s replaced by `details` (UTF-8) in order and every "%%" by
// "%"; a %s past the details, and every other conversion, stays as it stands.
std::string cause_text(int number, std::initializer_list<std::string_view> details);
// Tells whether text `number` is as built in: no entry has replaced it.
bool text_as_built_in(int number);

// The version the banner shows.
constexpr int banner_major = 1;
constexpr int banner_minor = 1;
// Returns the banner as the title bar shows it, the version in place of its %d.
std::string banner_text();
// Returns the notice shown in place of the screen on a terminal of `columns` x `rows`, too
// small for it, which needs `least_columns` x `least_rows`: its two lines, the sizes in place
// of the first one's %d, a line end between them.
std::string size_notice_text(int least_columns, int least_rows, int columns, int rows);

// Clears the screen, draws the inverse title bar (banner and title) and the inverse status
// line, and leaves attribute 7 set.
void draw_frame();

} // namespace ptm
