// Text for messages: every invisible character escaped as \u{XXXX}, every byte that is not UTF-8
// as \xNN, everything else as it is; and the one UTF-8 decoder under it.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/visible_text.h"

namespace ptm {
namespace {

TEST(VisibleText, InvisibleCharactersAreEscaped) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"PTM.EXE", "PTM.EXE"},
      {"M\u00FCnchen \u2261 \u263A", "M\u00FCnchen \u2261 \u263A"},
      {"\x1b[2J\x07", "\\u{001B}[2J\\u{0007}"},
      {std::string("a\0b", 3), "a\\u{0000}b"},
      {"a\x7f"
       "b\xC2\x9B",
       "a\\u{007F}b\\u{009B}"},                                    // DEL and the C1 control CSI
      {"e\u0301", "e\\u{0301}"},                                   // a combining acute accent
      {"a\u200Bb\u200Dc\uFEFF", "a\\u{200B}b\\u{200D}c\\u{FEFF}"}, // zero-width characters
      {"\u202Eevil", "\\u{202E}evil"},                             // a right-to-left override
      {"x\u00ADy\u2028z", "x\\u{00AD}y\\u{2028}z"},     // a soft hyphen, a line separator
      {"\U000E0041\U000E0100", "\\u{E0041}\\u{E0100}"}, // a tag and a variation selector
      {"\u3164", "\\u{3164}"},                          // a Hangul filler
      {"\xFF\xFE", "\\xff\\xfe"},
      {"\xE2\x82", "\\xe2\\x82"},          // cut short
      {"\xC0\x80", "\\xc0\\x80"},          // an overlong zero
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"}, // a surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visible_text(c.text), c.shown) << c.shown;
  }
}

TEST(VisibleText, OneDecoderForEveryCharacter) {
  const struct {
    std::string text;
    std::size_t length;
    char32_t u;
  } cases[] = {
      {"A", 1, U'A'},
      {"\u00FCx", 2, 0xFC},
      {"\u2261", 3, 0x2261},
      {"\U0001F600", 4, 0x1F600},
      {"\U0010FFFF", 4, 0x10FFFF},
      {"\xF4\x90\x80\x80", 0, 0},
      {"\xC1\xBF", 0, 0},
      {"\xE0\x9F\xBF", 0, 0},
      {"\xED\xBF\xBF", 0, 0},
      {"\x80", 0, 0},
      {"\xE2\x89", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    char32_t u = 0;
    EXPECT_EQ(decode_utf8(c.text, u), c.length) << visible_text(c.text);
    if (c.length != 0) {
      EXPECT_EQ(u, c.u);
    }
  }
}

} // namespace
} // namespace ptm
