// The message table with the built-in texts of the slot table, the title table and the screen
// frame.
#include "texts/message_table.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"

namespace ptm {
namespace {

// Returns a table holding the built-in texts of the slot table, each padded with zeros to the
// end of its slot.
MessageTable make_default_table() {
  MessageTable table;
  for (int i = 0; i < message_slot_count; ++i) {
    const std::string_view text = slot_table[static_cast<std::size_t>(i)].text;
    std::copy(text.begin(), text.end(), table.slots[static_cast<std::size_t>(i)].begin());
  }
  return table;
}

const MessageTable default_table = make_default_table();
MessageTable table = default_table;

} // namespace

const std::array<const char*, title_count> title_table = {
    "RUN TIME DEFAULTS ", "ABORT             ", "SAVE CONFIGURATION"};

MessageTable& message_table() {
  return table;
}

const MessageTable& default_message_table() {
  return default_table;
}

void restore_default_messages() {
  table = default_table;
}

std::string_view message_text(int slot_number) {
  return slot_text(table, slot_number);
}

std::string_view slot_text(const MessageTable& table, int slot_number) {
  if (slot_number < 0 || slot_number >= message_slot_count) {
    return {};
  }
  const MessageSlot& s = table.slots[slot_number];
  const void* zero = std::memchr(s.data(), 0, s.size());
  const std::size_t length =
      zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - s.data())
                      : s.size();
  return std::string_view(s.data(), length);
}

std::string expand_name(std::string_view text, std::string_view name) {
  std::string out;
  bool name_used = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool has_next = i + 1 < text.size();
    if (text[i] == '%' && has_next && text[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (text[i] == '%' && has_next && text[i + 1] == 's' && !name_used) {
      out.append(name);
      name_used = true;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void draw_frame() {
  set_attribute(attr_normal);
  clear_screen();
  set_attribute(attr_inverse);
  go_to(1, 1);
  clear_to_eol();
  console_print("   Pictorium installer version %d.%d", 1, 1);
  go_to(1, 25);
  clear_to_eol();
  console_write(message_text(slot::status_first));
  console_write(message_text(slot::status_second));
  set_attribute(attr_inverse);
  go_to(60, 1);
  console_write(title_table[title::defaults]);
  set_attribute(attr_normal);
}

} // namespace ptm
