// The replaceable texts of the installer (48 numbered slots), the fixed menu titles, and the
// frame every screen begins with.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ptm {

constexpr int message_slot_count = 48;
constexpr std::size_t message_slot_size = 42;
// The longest text a slot holds with its terminating zero.
constexpr std::size_t longest_slot_text = message_slot_size - 1;

using MessageSlot = std::array<char, message_slot_size>;

struct MessageTable {
  std::array<MessageSlot, message_slot_count> slots{};
};

namespace slot {
constexpr int updated = 0;
constexpr int update_error = 1;
constexpr int aborted = 3;
constexpr int wrong_version = 4;
constexpr int block_not_found = 5;
constexpr int exe_not_found = 6;
constexpr int status_first = 7;
constexpr int status_second = 8;
constexpr int no = 25;
constexpr int yes = 26;
constexpr int none = 27;
constexpr int new_file = 28;
constexpr int open = 29;
constexpr int about = 30;
constexpr int pull_down = 32;
constexpr int drop_down = 33;
constexpr int view = 34;
constexpr int details = 35;
constexpr int write_error = 43;
constexpr int read_error = 44;
constexpr int memory_error = 45;
constexpr int resource_error = 46;
constexpr int wait = 47;
} // namespace slot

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
