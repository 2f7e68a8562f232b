// The message table with the built-in texts of the table of texts, their expansions and the
// screen frame.
#include "texts/message_table.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "platform/cp437.h"

namespace ptm {
namespace {

// Returns a table holding the built-in texts of the slot table, each padded with zeros to the
// end of its slot.
MessageTable make_default_table() {
  // The slots start zeroed and the copies below write no terminator: the zero behind each text is
  // what was there already. built_in_texts_fit leaves room for at least one.
  MessageTable table;
  for (int i = 0; i < message_slot_count; ++i) {
    const std::string_view text = slot_table[static_cast<std::size_t>(i)].text;
    std::copy(text.begin(), text.end(), table.slots[static_cast<std::size_t>(i)].begin());
  }
  // The result can be dropped because rooms_kept has proved at compile time that each of these
  // texts fits its room.
  for (const SlotRow& row : fixed_text_table) {
    (void)set_fixed_text(table, row.number, row.text);
  }
  return table;
}

// These two must stay in this order: objects at namespace scope in one source file are initialized
// from top to bottom, and the working table is a copy of the defaults.
const MessageTable default_table = make_default_table();
MessageTable table = default_table;

} // namespace

MessageTable& message_table() {
  return table;
}

const MessageTable& default_message_table() {
  return default_table;
}

void restore_default_messages() {
  table = default_table;
}

// The view points into the working table, so a later override or restore changes the bytes under
// it; copy the text to keep it.
std::string_view message_text(int slot_number) {
  return slot_text(table, slot_number);
}

std::string_view slot_text(const MessageTable& table, int slot_number) {
  if (slot_number < 0 || slot_number >= text_count) {
    return {};
  }
  const char* data = nullptr;
  std::size_t size = 0;
  if (is_fixed_text(slot_number)) {
    // The second half is stored from index 0, so text 48, the banner, is fixed[0].
    const FixedText& f = table.fixed[static_cast<std::size_t>(slot_number - first_fixed_text)];
    data = f.data();
    size = f.size();
  } else {
    const MessageSlot& s = table.slots[static_cast<std::size_t>(slot_number)];
    data = s.data();
    size = s.size();
  }
  // The search is bounded by the size of the entry because a slot may be filled to its last byte,
  // with no zero to stop at.
  const void* zero = std::memchr(data, 0, size);
  const std::size_t length =
      zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
  return std::string_view(data, length);
}

bool set_fixed_text(MessageTable& table, int number, std::string_view text) {
  // The room is at most 200 and the storage 201 bytes, so an accepted text leaves a zero behind
  // it.
  if (!is_fixed_text(number) || static_cast<int>(text.size()) > text_room(number)) {
    return false;
  }
  FixedText& f = table.fixed[static_cast<std::size_t>(number - first_fixed_text)];
  // Clearing first removes the tail of a longer earlier text. It also means that the new text must
  // not be a view into this same entry.
  f.fill(0);
  std::copy(text.begin(), text.end(), f.begin());
  return true;
}

std::string expand_name(std::string_view text, std::string_view name) {
  std::string out;
  bool name_used = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool has_next = i + 1 < text.size();
    // A doubled percent sign is taken first and skipped as a pair, so "%%s" comes out as "%s" and
    // does not use up the name. A lone % at the end has no next character and is copied.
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

std::string expand_numbers(std::string_view text, std::initializer_list<int> numbers) {
  std::string out;
  const int* next = numbers.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool has_next = i + 1 < text.size();
    if (text[i] == '%' && has_next && text[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (text[i] == '%' && has_next && text[i + 1] == 'd' && next != numbers.end()) {
      // Each number is used once, from left to right: "%dx%d" with 80 and 24 gives "80x24".
      out += std::to_string(*next++);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string cause_text(int number, std::initializer_list<std::string_view> details) {
  const std::string_view text = message_text(number);
  std::string out;
  const std::string_view* next = details.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool has_next = i + 1 < text.size();
    if (text[i] == '%' && has_next && text[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (text[i] == '%' && has_next && text[i + 1] == 's' && next != details.end()) {
      // Details are already UTF-8 and go in unconverted; only bytes of the text itself pass
      // through the code page 437 conversion below. Inserted text is not scanned again, so a % in
      // a file name is harmless to the expansion.
      out.append(*next++);
      ++i;
    } else {
      append_utf8(out, cp437_glyph(static_cast<std::uint8_t>(text[i])));
    }
  }
  return out;
}

bool text_as_built_in(int number) {
  // The contents are compared, so a replacement equal to the built-in text counts as built in. A
  // number that is no text gives two empty views and therefore true.
  return message_text(number) == built_in_text(number);
}

std::string banner_text() {
  return expand_numbers(message_text(slot::banner), {banner_major, banner_minor});
}

std::string size_notice_text(int least_columns, int least_rows, int columns, int rows) {
  // The needed size comes before the actual one, and a replaced text must keep that order. The
  // second line is added unexpanded, so a "%%" in it stays doubled.
  return expand_numbers(message_text(slot::notice_size),
                        {least_columns, least_rows, columns, rows}) +
         "\n" + std::string(message_text(slot::notice_way_out));
}

void draw_frame() {
  set_attribute(attr_normal);
  clear_screen();
  set_attribute(attr_inverse);
  go_to(1, 1);
  clear_to_eol();
  // The banner is written as it stands, never as a format: a replaced one may hold any %.
  console_write(banner_text());
  go_to(1, 25);
  clear_to_eol();
  console_write(message_text(slot::status_first));
  console_write(message_text(slot::status_second));
  set_attribute(attr_inverse);
  // The banner has a room of 59 cells, columns 1 to 59, so the title starting at column 60 does
  // not overwrite it.
  go_to(60, 1);
  console_write(message_text(slot::title_defaults));
  set_attribute(attr_normal);
}

} // namespace ptm
