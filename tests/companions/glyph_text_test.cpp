// The companions' text in and out: code page 437 bytes as their glyphs, UTF-8 back through the
// inverse of the glyph table, and arguments quoted safely. (Their JSON: json_text_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "companions/glyph_text.h"

namespace ptm {
namespace {

// Each row is checked in both directions, so a glyph that is written but not read back fails too.
// Control codes are expected as pictures: byte 0x0A becomes U+25D9, not a line feed.
TEST(GlyphText, BytesAreWrittenAsTheirGlyphs) {
  const struct {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"LPT1", "LPT1"},
      {"\x01\x02\x0A\x0D\x1B\x1F", "\u263A\u263B\u25D9\u266A\u2190\u25BC"},
      {"\x17\x11\xC4\xD9", "\u21A8\u25C4\u2500\u2518"},
      {"\x7F", "\u2302"},
      {"\x81\xE1\xF0", "\u00FC\u00DF\u2261"},
      {"\xFF", "\u00A0"},
      {"a\\b", "a\\b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glyph_text(c.bytes), c.utf8) << c.utf8;
    std::string back;
    EXPECT_TRUE(cp437_text(c.utf8, back)) << c.utf8;
    EXPECT_EQ(back, c.bytes) << c.utf8;
  }
}

TEST(GlyphText, EveryByteButZeroComesBackThroughItsGlyph) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    std::string back;
    ASSERT_TRUE(cp437_text(glyph_text(byte), back)) << b;
    EXPECT_EQ(back, byte) << b;
  }
}

TEST(GlyphText, WhatCannotBecomeCodePage437IsNamed) {
  const struct {
    std::string utf8;
    // Empty where the text converts; the loop derives from this the result it expects of
    // cp437_text. Only the first offender is named: C0 80 reports just \xc0. A tab character is
    // refused although byte 9 has a glyph, since the inverse takes the glyph and not the control
    // code.
    std::string problem;
  } cases[] = {
      {"plain", ""},
      {"Stra\u00DFe", ""},
      {"\u0416ar", "'\u0416' has no code page 437 byte"},
      {"ab\xFF", "the byte \\xff is not UTF-8"},
      {"\xC0\x80", "the byte \\xc0 is not UTF-8"},     // an overlong zero
      {"\xED\xA0\x80", "the byte \\xed is not UTF-8"}, // a surrogate
      {"tab\there", "'\\u{0009}' has no code page 437 byte"},
      {"\U0001F600", "'\U0001F600' has no code page 437 byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(conversion_problem(c.utf8), c.problem) << c.utf8;
    std::string out;
    EXPECT_EQ(cp437_text(c.utf8, out), c.problem.empty()) << c.utf8;
  }
}

TEST(GlyphText, ArgumentsAreQuotedVisibleAndCutWhereTheyRunLong) {
  const std::string long_name(100, 'n');
  const struct {
    // Some literals are split in two because a hex escape takes in every hex digit after it:
    // "\x7fb" would be read as one escape.
    std::string arg;
    std::string shown;
  } cases[] = {
      {"page_delay=12", "page_delay=12"},
      {"M\u00FCnchen \u2261", "M\u00FCnchen \u2261"},
      {"\x1b]0;title\x07", "\\u{001B}]0;title\\u{0007}"},
      {"a\x7f"
       "b",
       "a\\u{007F}b"},
      {"\xC2\x9B"
       "31m",
       "\\u{009B}31m"}, // the C1 control CSI
      {"Plain\u200B640", "Plain\\u{200B}640"},
      {"e\u0301", "e\\u{0301}"},
      {"\xFF\xFE", "\\xff\\xfe"},
      {"\xE2\x82", "\\xe2\\x82"}, // cut short
      {std::string(80, 'x'), std::string(80, 'x')},
      {long_name, std::string(80, 'n') + "..."},
      // Characters are counted, not bytes; an escaped one counts as one.
      {std::string(79, 'x') + "\u00FC\u00FC", std::string(79, 'x') + "\u00FC..."},
      {std::string(79, 'x') + "\x1b\x1b", std::string(79, 'x') + "\\u{001B}..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(c.arg), c.shown);
  }
}

TEST(GlyphText, BlanksAndTabsAtBothEndsAreTrimmed) {
  // The blank between the words stays.
  EXPECT_EQ(trim_blanks("  PULL DOWN \t"), "PULL DOWN");
  EXPECT_EQ(trim_blanks(" \t "), "");
  EXPECT_EQ(trim_blanks("YES"), "YES");
}

} // namespace
} // namespace ptm
