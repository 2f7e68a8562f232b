// The field editor: its start, its key loop over the initial text and then the keyboard, and
// one small handler per key. Every handler leaves the field showing the text, then underscores,
// with the cursor on the cell of the edit position.
#include "console/field_editor.h"

#include <cstring>

#include "console/console.h"
#include "platform/memory.h"

namespace ptm {
namespace {

constexpr char underscore = '_';

struct EditState {
  char* out = nullptr;  // the text being edited, always zero-terminated
  char* work = nullptr; // max_len + 1 bytes where moved texts are assembled
  int max_len = 0;
  int len = 0; // length of the text, taken afresh before every key
  int i = 0;   // edit position, 0 to len
  bool insert = false;
};

// Steps the cursor `count` cells left.
void write_backspaces(int count) {
  for (int k = 0; k < count; ++k) {
    put_char(8);
  }
}

// Writes the `count` characters at `from`, moving the cursor past them.
void write_chars(const char* from, int count) {
  for (int k = 0; k < count; ++k) {
    put_char(static_cast<std::uint8_t>(from[k]));
  }
}

// Removes the character at `pos` of the text; the rest moves one place left.
void remove_at(EditState& s, int pos) {
  const auto n = static_cast<std::size_t>(pos);
  const auto tail = static_cast<std::size_t>(s.len - pos); // the rest and the zero
  std::memcpy(s.work, s.out, n);
  std::memcpy(s.work + n, s.out + n + 1, tail);
  std::memcpy(s.out, s.work, n + tail);
}

// Inserts `c` before position `pos` of the text; the rest moves one place right.
void insert_at(EditState& s, int pos, char c) {
  const auto n = static_cast<std::size_t>(pos);
  const auto tail = static_cast<std::size_t>(s.len - pos) + 1; // the rest and the zero
  std::memcpy(s.work, s.out, n);
  s.work[n] = c;
  std::memcpy(s.work + n + 1, s.out + n, tail);
  std::memcpy(s.out, s.work, n + 1 + tail);
}

// Right: steps over the character under the cursor, if there is one.
void key_right(EditState& s) {
  if (s.i < s.len) {
    put_char(static_cast<std::uint8_t>(s.out[s.i]));
    ++s.i;
  }
}

// Left: one cell back, if not on the first.
void key_left(EditState& s) {
  if (s.i > 0) {
    put_char(8);
    --s.i;
  }
}

// Home: back to the first cell.
void key_home(EditState& s) {
  write_backspaces(s.i);
  s.i = 0;
}

// End: on to the cell behind the text.
void key_end(EditState& s) {
  write_chars(s.out + s.i, s.len - s.i);
  s.i = s.len;
}

// Ins: flips between overwrite and insert, with the cursor shape to match.
void key_ins(EditState& s) {
  s.insert = !s.insert;
  if (s.insert) {
    set_insert_cursor();
  } else {
    set_normal_cursor();
  }
}

// Del: removes the character under the cursor and redraws the tail over the freed cell.
void key_del(EditState& s) {
  if (s.i >= s.len) {
    return;
  }
  remove_at(s, s.i);
  const int printed = print_stdout("%s%c", s.out + s.i, underscore);
  write_backspaces(printed);
}

// Backspace: removes the character before the cursor.
void key_backspace(EditState& s) {
  if (s.i == 0) {
    return;
  }
  if (s.i == s.len) {
    s.out[s.len - 1] = '\0';
    put_char(8);
    put_char(underscore);
    put_char(8);
  } else {
    remove_at(s, s.i - 1);
    const int printed = print_stdout("%c%s%c", 8, s.out + s.i - 1, underscore);
    write_backspaces(printed - 1);
  }
  --s.i;
}

// Esc: empties the text and the field, leaving the cursor on the first cell.
void key_esc(EditState& s) {
  key_end(s);
  for (int k = 0; k < s.len; ++k) {
    put_char(8);
    put_char(underscore);
    put_char(8);
  }
  s.out[0] = '\0';
  s.i = 0;
}

// A character 32 to 255: appended, written over the one under the cursor, or inserted before
// it; dropped when the field has no room for it.
void key_character(EditState& s, char c) {
  if (s.i == s.len) {
    if (s.len < s.max_len) {
      s.out[s.len] = c;
      s.out[s.len + 1] = '\0';
      put_char(static_cast<std::uint8_t>(c));
      ++s.i;
    }
  } else if (!s.insert) {
    s.out[s.i] = c;
    put_char(static_cast<std::uint8_t>(c));
    ++s.i;
  } else if (s.len < s.max_len) {
    insert_at(s, s.i, c);
    const int printed = print_stdout("%s", s.out + s.i);
    write_backspaces(printed - 1);
    ++s.i;
  }
}

// Acts on one key; keys without a meaning here change nothing.
void act_on_key(EditState& s, KeyCode k) {
  switch (k) {
    case key::right:
      return key_right(s);
    case key::left:
      return key_left(s);
    case key::home:
      return key_home(s);
    case key::end:
      return key_end(s);
    case key::ins:
      return key_ins(s);
    case key::del:
      return key_del(s);
    case key::backspace:
      return key_backspace(s);
    case key::esc:
      return key_esc(s);
    default:
      if (field_takes(k)) {
        key_character(s, static_cast<char>(k));
      }
  }
}

// Returns the next key: the next byte of `prefill` while it lasts (a zero ends it), then the
// keyboard's.
KeyCode next_key(std::string_view& prefill) {
  if (!prefill.empty() && prefill.front() != '\0') {
    const auto c = static_cast<std::uint8_t>(prefill.front());
    prefill.remove_prefix(1);
    return c;
  }
  prefill = {};
  return read_key();
}

} // namespace

bool field_takes(KeyCode k) {
  return k >= 32 && k <= 255;
}

std::int16_t edit_field(std::int16_t max_len, std::string_view prefill, char* out) {
  out[0] = '\0';
  const int limit = max_len > 0 ? max_len : 0;
  auto* work = static_cast<char*>(obtain_memory(static_cast<std::size_t>(limit) + 1));
  if (work == nullptr) {
    return -1;
  }
  set_normal_cursor();
  for (int k = 0; k < limit; ++k) {
    put_char(underscore);
  }
  write_backspaces(limit);
  EditState s;
  s.out = out;
  s.work = work;
  s.max_len = limit;
  for (;;) {
    s.len = static_cast<int>(strnlen(out, static_cast<std::size_t>(limit)));
    const KeyCode k = next_key(prefill);
    if (k == key::enter) {
      break;
    }
    act_on_key(s, k);
  }
  release_memory(work);
  set_normal_cursor();
  return static_cast<std::int16_t>(s.len);
}

} // namespace ptm
