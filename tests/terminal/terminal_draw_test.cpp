// How the terminal shows the model: attribute bytes as reverse and bold, bytes as glyphs,
// the size notice, and the cursor visibility steps.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/cp437.h"
#include "terminal/terminal_cursor.h"
#include "terminal/terminal_draw.h"

namespace ptm {
namespace {

struct StyleCase {
  std::uint8_t attr;
  unsigned expected;
};

constexpr unsigned R = style_reverse;
constexpr unsigned B = style_bold;

// Any of bits 0x70 (the background) gives reverse and bit 0x08 gives bold; the foreground colour
// and bit 0x80 change nothing. So 0x1F is reverse and bold, while 0x87 stays plain.
constexpr StyleCase style_cases[] = {
    {0x07, 0},     {0x70, R},     {0x0F, B}, {0x00, 0}, {0x08, B}, {0x1F, R | B}, {0x17, R},
    {0x78, R | B}, {0x7F, R | B}, {0x87, 0}, {0x01, 0}, {0x40, R}, {0xF0, R},     {0x0A, B},
};

TEST(TerminalDrawTest, AttributesBecomeReverseAndBold) {
  for (const StyleCase& c : style_cases) {
    EXPECT_EQ(cell_style(c.attr), c.expected) << "attribute " << int(c.attr);
  }
}

TEST(TerminalDrawTest, EveryByteIsDrawnAsAPrintableGlyph) {
  // Both blank bytes must come out as an ordinary space, so the loop below leaves them out of its
  // comparison with the code page table.
  EXPECT_EQ(cell_glyph(0x00), U' ');
  EXPECT_EQ(cell_glyph(0xFF), U' ');
  EXPECT_EQ(cell_glyph(0x17), U'\u21a8');
  EXPECT_EQ(cell_glyph(0x1B), U'\u2190');
  EXPECT_EQ(cell_glyph(0x7F), U'\u2302');
  EXPECT_EQ(cell_glyph('A'), U'A');
  // An int counter, since a std::uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int c = 0; c < 256; ++c) {
    const char32_t g = cell_glyph(static_cast<std::uint8_t>(c));
    // Rules out the C0 controls, DEL and the C1 controls.
    EXPECT_TRUE(g >= 0x20 && g != 0x7F && !(g >= 0x80 && g < 0xA0)) << "byte " << c;
    if (c != 0x00 && c != 0xFF) {
      EXPECT_EQ(g, cp437_glyph(static_cast<std::uint8_t>(c))) << "byte " << c;
    }
  }
}

TEST(TerminalDrawTest, SizeNoticeNamesBothSizesAndTheWayOut) {
  EXPECT_EQ(size_notice(60, 20), "ptminstl needs a terminal of 80x24; this one is 60x20.\n"
                                 "Make it larger, or press Ctrl+C to quit.");
  EXPECT_EQ(size_notice(79, 24), "ptminstl needs a terminal of 80x24; this one is 79x24.\n"
                                 "Make it larger, or press Ctrl+C to quit.");
}

struct StepCase {
  int from;
  int to;
  int count;
  int first;
  int second;
};

// Only a rise to 2 from below 1 takes two steps: 0 to 2 gives 1, then 2. Going down is direct,
// equal levels give no step, and -1 to 0 still takes one. Unused levels are listed as 0 and not
// compared.
constexpr StepCase step_cases[] = {
    {0, 2, 2, 1, 2},  {-1, 2, 2, 1, 2}, {1, 2, 1, 2, 0}, {2, 1, 1, 1, 0}, {2, 0, 1, 0, 0},
    {-1, 1, 1, 1, 0}, {0, 1, 1, 1, 0},  {1, 1, 0, 0, 0}, {2, 2, 0, 0, 0}, {-1, 0, 1, 0, 0},
};

TEST(TerminalDrawTest, VeryVisibleIsReachedThroughVisible) {
  for (const StepCase& c : step_cases) {
    int levels[2] = {0, 0};
    ASSERT_EQ(visibility_steps(c.from, c.to, levels), c.count) << c.from << "->" << c.to;
    if (c.count > 0) {
      EXPECT_EQ(levels[0], c.first) << c.from << "->" << c.to;
    }
    if (c.count > 1) {
      EXPECT_EQ(levels[1], c.second) << c.from << "->" << c.to;
    }
  }
}

TEST(TerminalDrawTest, CursorStyleResetOnlyWithAStyleCapability) {
  EXPECT_EQ(cursor_style_reset(cursor_control("", "")), "");
  // The terminal's own reset string wins; without one, the style capability is expanded with
  // parameter 0.
  EXPECT_EQ(cursor_style_reset(cursor_control("\x1b[%p1%d q", "\x1b[2 q")), "\x1b[2 q");
  EXPECT_EQ(cursor_style_reset(cursor_control("\x1b[%p1%d q", "")), "\x1b[0 q");
}

} // namespace
} // namespace ptm
