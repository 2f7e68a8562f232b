// Code page 437 glyphs and their inverse.
#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace ptm {
namespace {

TEST(Cp437, GlyphsOfTheStatusLineAndTheMark) {
  EXPECT_EQ(cp437_glyph(0x17), U'\u21A8');
  EXPECT_EQ(cp437_glyph(0x11), U'\u25C4');
  EXPECT_EQ(cp437_glyph(0xC4), U'\u2500');
  EXPECT_EQ(cp437_glyph(0xD9), U'\u2518');
  EXPECT_EQ(cp437_glyph(0xF0), U'\u2261');
  EXPECT_EQ(cp437_glyph(0x1B), U'\u2190');
  EXPECT_EQ(cp437_glyph(0x7F), U'\u2302');
  EXPECT_EQ(cp437_glyph(0x00), U' ');
  EXPECT_EQ(cp437_glyph(0x82), U'\u00E9');
}

TEST(Cp437, EveryByteButZeroMapsBackToItself) {
  for (int c = 1; c < 256; ++c) {
    EXPECT_EQ(cp437_from_unicode(cp437_glyph(static_cast<std::uint8_t>(c))), c) << c;
  }
  EXPECT_EQ(cp437_from_unicode(U'\u20AC'), -1); // the euro sign has no byte
}

TEST(Cp437, Utf8ToCp437) {
  std::string out;
  EXPECT_TRUE(utf8_to_cp437("Z:\\home\\\u00e9t\u00e9", out));
  EXPECT_EQ(out, "Z:\\home\\\x82t\x82");
  EXPECT_FALSE(utf8_to_cp437("\u20AC", out));
  EXPECT_FALSE(utf8_to_cp437("\xC3", out));     // cut short
  EXPECT_FALSE(utf8_to_cp437("\xC3\x41", out)); // not a continuation byte
  // Overlong forms are not UTF-8: they must not pass for the character they spell.
  EXPECT_FALSE(utf8_to_cp437("\xC1\x81", out));             // 'A' in two bytes
  EXPECT_FALSE(utf8_to_cp437("\xE0\x81\x81", out));         // 'A' in three bytes
  EXPECT_FALSE(utf8_to_cp437("\xF0\x82\x94\x80", out));     // U+2500 in four bytes
  EXPECT_FALSE(utf8_to_cp437("\xF8\x88\x80\x80\x80", out)); // no lead byte of UTF-8
}

TEST(Cp437, OnlyTheLettersAToZAreFolded) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"PTMinstl.res", "PTMINSTL.RES", true},
      {"", "", true},
      {"\x81", "\x9A", false}, // u and U with diaeresis
      {"@", "`", false},       // 32 apart as the letters are, but no letters
      {"[", "{", false},
      {"_", "\x7F", false},
      {"abc", "abc ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " " << c.b;
  }
}

} // namespace
} // namespace ptm
