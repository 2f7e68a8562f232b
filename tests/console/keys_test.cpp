// The key decoder as a table: one line per terminal input and the KeyCode it gives.
#define NCURSES_WIDECHAR 1
#include "console/keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace ptm {
namespace {

// One input and its answer. The flag and the number belong together: 'a' as a character gives 'a',
// while the same number flagged as a key code gives 0.
struct KeyCase {
  bool is_key_code;
  // A curses KEY_ constant when is_key_code is set, otherwise a Unicode code point; 32 bits leave
  // room for values such as 0x1F600.
  std::uint32_t value;
  // 0 means that the input gives no key. A character outside ASCII that has a byte gives that
  // byte, as U+00E9 gives 0x82.
  KeyCode expected;
  // Printed when the row fails, to tell which one it was, as the loop reports no index.
  const char* name;
};

// These two fill is_key_code, so that the first column of the table says which kind of number
// follows.
constexpr bool code = true;
constexpr bool chr = false;

// Rows are decoded independently, so their order is free. Some guard a distinction between them:
// character 0x7F must give key::backspace, yet U+2302 must give the byte 0x7F.
constexpr KeyCase key_cases[] = {
    {chr, 0x7F, key::backspace, "DEL character"},
    {chr, 0x08, key::backspace, "BS character"},
    {code, KEY_BACKSPACE, key::backspace, "kbs"},
    {chr, '\r', key::enter, "CR"},
    {chr, '\n', key::enter, "LF"},
    {code, KEY_ENTER, key::enter, "keypad Enter"},
    {chr, 27, key::esc, "Esc"},
    {chr, '\t', key::tab, "Tab"},
    {chr, 1, 1, "Ctrl+A"},
    {chr, 26, 26, "Ctrl+Z"},
    {chr, 0, 0, "Ctrl+Space means nothing"},
    {code, KEY_F(1), key::f1, "F1"},
    {code, KEY_F(2), key::f2, "F2"},
    {code, KEY_F(3), key::f3, "F3"},
    {code, KEY_F(4), key::f4, "F4"},
    {code, KEY_F(5), key::f5, "F5"},
    {code, KEY_F(6), key::f6, "F6"},
    {code, KEY_F(7), key::f7, "F7"},
    {code, KEY_F(8), key::f8, "F8"},
    {code, KEY_F(9), key::f9, "F9"},
    {code, KEY_F(10), key::f10, "F10"},
    {code, KEY_F(11), key::f11, "F11"},
    {code, KEY_F(12), key::f12, "F12"},
    {code, KEY_F(13), 0, "Shift+F1 means nothing"},
    {code, KEY_HOME, key::home, "Home"},
    {code, KEY_UP, key::up, "Up"},
    {code, KEY_PPAGE, key::page_up, "PgUp"},
    {code, KEY_LEFT, key::left, "Left"},
    {code, KEY_RIGHT, key::right, "Right"},
    {code, KEY_END, key::end, "End"},
    {code, KEY_DOWN, key::down, "Down"},
    {code, KEY_NPAGE, key::page_down, "PgDn"},
    {code, KEY_IC, key::ins, "Ins"},
    {code, KEY_DC, key::del, "Del"},
    {code, KEY_FIND, key::home, "Find as Home"},
    {code, KEY_SELECT, key::end, "Select as End"},
    {code, KEY_A1, key::home, "keypad upper left"},
    {code, KEY_C3, key::page_down, "keypad lower right"},
    {code, KEY_MOUSE, 0, "mouse means nothing"},
    {chr, 'a', 'a', "letter"},
    {chr, ' ', ' ', "space"},
    {chr, '~', '~', "tilde"},
    {chr, U'\u00e9', 0x82, "e acute"},
    {chr, U'\u2500', 0xC4, "box line"},
    // A glyph whose byte is a control code is a character typed or pasted, not the key.
    {chr, U'\u263a', 0, "smiley glyph, not Ctrl+A"},
    {chr, U'\u25d8', 0, "inverse bullet glyph, not Backspace"},
    {chr, U'\u25cb', 0, "circle glyph, not Tab"},
    {chr, U'\u266a', 0, "note glyph, not Enter"},
    {chr, U'\u2190', 0, "left arrow glyph, not Esc"},
    {chr, U'\u25bc', 0, "down triangle glyph, not Ctrl+_"},
    {chr, U'\u2302', 0x7F, "house glyph, not Backspace"},
    {chr, U'\u00a0', 0xFF, "no-break space"},
    {chr, U'\u20ac', 0, "euro sign has no byte"},
    {chr, 0x85, 0, "C1 control has no byte"},
    {chr, 0x1F600, 0, "emoji has no byte"},
    {code, 'a', 0, "a key code that is no key"},
};

TEST(KeyDecoderTest, EveryInputGivesItsKeyCode) {
  for (const KeyCase& c : key_cases) {
    // EXPECT rather than ASSERT lets the loop go on, so one run reports every wrong row.
    EXPECT_EQ(decode_key(c.is_key_code, c.value), c.expected) << c.name;
  }
}

// Needs no key code flag, because decode_alt_key takes only the character that followed Esc.
struct AltCase {
  std::uint32_t ch;
  KeyCode expected;
};

// '0' stands for F10, not for a key before F1. '/' and ':' are the ASCII neighbours of '0' and
// '9', so a digit range one too wide at either end fails here.
constexpr AltCase alt_cases[] = {
    {'1', key::f1}, {'2', key::f2}, {'3', key::f3}, {'4', key::f4}, {'5', key::f5},
    {'6', key::f6}, {'7', key::f7}, {'8', key::f8}, {'9', key::f9}, {'0', key::f10},
    {'a', 0},       {'[', 0},       {27, 0},        {'/', 0},       {':', 0},
};

TEST(KeyDecoderTest, EscThenADigitIsAltDigit) {
  for (const AltCase& c : alt_cases) {
    // Without the cast the failure message would show the character's number, such as 49 for '1'.
    EXPECT_EQ(decode_alt_key(c.ch), c.expected) << static_cast<char>(c.ch);
  }
}

} // namespace
} // namespace ptm
