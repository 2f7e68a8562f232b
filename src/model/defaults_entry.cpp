// Typed values: the storing rules of text, page delay and the two directories.
#include "model/defaults_entry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "console/field_editor.h"
#include "platform/cp437.h"

namespace ptm {
namespace {

using Entry = std::array<char, entry_size>;

// Turns the letters a to z of `text` into A to Z; every other byte stays.
void upper_case(char* text) {
  for (; *text != '\0'; ++text) {
    *text = ascii_upper(*text);
  }
}

// Gives a non-empty `entry` a closing backslash unless it ends in one already.
void close_with_backslash(char* entry) {
  const std::size_t n = std::strlen(entry);
  if (n > 0 && entry[n - 1] != '\\') {
    entry[n] = '\\';
    entry[n + 1] = '\0';
  }
}

// Returns the number at the start of `entry`: blanks skipped, an optional sign, then digits up
// to the first other character (none gives 0). Digits past what the range can hold stop
// counting, so a long entry cannot overflow; it stays above the range.
int leading_number(const char* entry) {
  while (*entry == ' ') {
    ++entry;
  }
  const bool negative = *entry == '-';
  if (*entry == '+' || *entry == '-') {
    ++entry;
  }
  int value = 0;
  for (; *entry >= '0' && *entry <= '9'; ++entry) {
    if (value <= longest_page_delay) {
      value = value * 10 + (*entry - '0');
    }
  }
  return negative ? -value : value;
}

// Stores a page delay entry when it reads as 0 to 254; returns whether it did.
bool store_page_delay(ConfigBlock& block, const DefaultsItem& item, const char* entry) {
  if (entry[0] == '\0') {
    return false;
  }
  const int value = leading_number(entry);
  if (value < 0 || value > longest_page_delay) {
    return false;
  }
  write_word(block, WordField{item.offset}, static_cast<std::uint16_t>(value));
  return true;
}

// Stores a text or directory entry by the rules of its kind; returns whether it did.
bool store_text(ConfigBlock& block, const DefaultsItem& item, char* entry) {
  upper_case(entry);
  if (item.kind != ItemKind::typed_text) {
    close_with_backslash(entry);
  }
  if (entry[0] == '\0' && item.kind != ItemKind::pub_path) {
    return false;
  }
  return write_text(block, TextField{item.offset, item.width}, entry);
}

} // namespace

int entry_limit(const DefaultsItem& item) {
  // The entry needs room for a closing backslash and the zero behind the typed characters.
  return std::min<int>(item.max_len, entry_size - 2);
}

bool store_entry(ConfigBlock& block, const DefaultsItem& item, std::string_view typed) {
  Entry entry{};
  const std::size_t limit = static_cast<std::size_t>(std::max(entry_limit(item), 0));
  typed.substr(0, std::min(limit, typed.find('\0'))).copy(entry.data(), limit);
  if (item.kind == ItemKind::page_delay) {
    return store_page_delay(block, item, entry.data());
  }
  return store_text(block, item, entry.data());
}

} // namespace ptm
