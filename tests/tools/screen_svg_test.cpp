// The SVG pictures of the screen model: the raster, each attribute's look as the terminal shows
// it, the glyphs of code page 437 with XML's reserved characters escaped, the backgrounds as
// runs, and the cursor in its two shapes.
#include "pictures/screen_svg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ptm::pictures {
namespace {

// Counts how often `part` occurs in `text`.
int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping hits count as well: "aa"
  // occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// A blank model with the cursor hidden, so only what a test puts there is drawn.
ScreenModel blank_model() {
  // A default model shows its cursor, which would add a rectangle of its own and upset the counts
  // of rectangles in the tests below.
  ScreenModel model;
  model.cursor_visible = false;
  return model;
}

TEST(ScreenSvgTest, BlankScreenIsTheBackgroundAndTheCursor) {
  ScreenModel model; // cursor visible, normal shape, at the top left
  // The whole document is compared, which fixes the raster for the other tests: 800 by 500 for 80
  // columns and 25 rows makes a cell 10 wide and 20 high. The underline cursor fills the lowest 2
  // units of its cell, so in the top row it starts at 18.
  EXPECT_EQ(screen_svg(model, "blank"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"500\" "
            "viewBox=\"0 0 800 500\" font-family=\"monospace\" font-size=\"16\">\n"
            "<title>blank</title>\n"
            "<rect width=\"800\" height=\"500\" fill=\"#000000\"/>\n"
            "<rect x=\"0\" y=\"18\" width=\"10\" height=\"2\" fill=\"#aaaaaa\"/>\n"
            "</svg>\n");
}

TEST(ScreenSvgTest, EachAttributeLooksAsOnTheTerminal) {
  // The high digit decides on reverse and the 8 in the low digit on bright. For 0x1E the high
  // digit is 1, so the cell is reversed, and E contains the 8, so its background is white and its
  // glyph black and bold. For 0x17 the 7 lacks the 8, which leaves a grey background and normal
  // weight.
  const struct {
    std::uint8_t attr;
    const char* background; // the cell's background rectangle, if it has one
    const char* group;      // the opening of the glyph's group
  } cases[] = {
      {0x07, nullptr, "<g transform=\"translate(0 55)\" fill=\"#aaaaaa\">"},
      {0x70, "<rect x=\"50\" y=\"40\" width=\"10\" height=\"20\" fill=\"#aaaaaa\"/>",
       "<g transform=\"translate(0 55)\" fill=\"#000000\">"},
      {0x0F, nullptr, "<g transform=\"translate(0 55)\" fill=\"#ffffff\" font-weight=\"bold\">"},
      // Any other byte: a background that is not black gives reverse, the bright bit bold.
      {0x01, nullptr, "<g transform=\"translate(0 55)\" fill=\"#aaaaaa\">"},
      {0x0C, nullptr, "<g transform=\"translate(0 55)\" fill=\"#ffffff\" font-weight=\"bold\">"},
      {0x17, "<rect x=\"50\" y=\"40\" width=\"10\" height=\"20\" fill=\"#aaaaaa\"/>",
       "<g transform=\"translate(0 55)\" fill=\"#000000\">"},
      {0x1E, "<rect x=\"50\" y=\"40\" width=\"10\" height=\"20\" fill=\"#ffffff\"/>",
       "<g transform=\"translate(0 55)\" fill=\"#000000\" font-weight=\"bold\">"},
      {0x78, "<rect x=\"50\" y=\"40\" width=\"10\" height=\"20\" fill=\"#ffffff\"/>",
       "<g transform=\"translate(0 55)\" fill=\"#000000\" font-weight=\"bold\">"},
  };
  for (const auto& c : cases) {
    ScreenModel model = blank_model();
    // Row 2 and column 5, counted from 0, put the cell at x 50 and y 40. The baseline lies 15
    // below the top of the cell, which gives the 55 in the expected groups.
    model.cells[2][5] = Cell{'A', c.attr};
    const std::string svg = screen_svg(model, "");
    // One rectangle is the background of the whole picture; a reversed cell adds the second. The
    // hidden cursor adds none.
    EXPECT_EQ(occurrences(svg, "<rect "), c.background != nullptr ? 2 : 1) << int(c.attr);
    if (c.background != nullptr) {
      EXPECT_NE(svg.find(c.background), std::string::npos) << int(c.attr) << "\n" << svg;
    }
    // The match runs from the opening of the group to its end, so the glyph must be the only one
    // in it: the blank cells around it may not add text.
    EXPECT_NE(svg.find(std::string(c.group) + "\n<text x=\"50\">A</text>\n</g>\n"),
              std::string::npos)
        << int(c.attr) << "\n"
        << svg;
  }
}

TEST(ScreenSvgTest, GlyphsOfCodePage437WithReservedCharactersEscaped) {
  const struct {
    std::uint8_t ch;
    const char* text; // nullptr: drawn blank
  } cases[] = {
      {'A', "A"},    {0xF0, "≡"},     {0x17, "↨"},     {0x11, "◄"},    {0xC4, "─"},
      {0xD9, "┘"},   {0x01, "☺"},     {0x7F, "⌂"},     {'&', "&amp;"}, {'<', "&lt;"},
      {'>', "&gt;"}, {0x00, nullptr}, {0xFF, nullptr}, {' ', nullptr},
  };
  for (const auto& c : cases) {
    ScreenModel model = blank_model();
    // Only the character changes and the attribute keeps its default. Column 3 gives the x of 30
    // expected below.
    model.cells[0][3].ch = c.ch;
    const std::string svg = screen_svg(model, "");
    if (c.text == nullptr) {
      // A blank must leave out its text element altogether, not draw an element that holds a
      // space.
      EXPECT_EQ(occurrences(svg, "<text"), 0) << int(c.ch);
    } else {
      EXPECT_NE(svg.find(std::string("<text x=\"30\">") + c.text + "</text>"), std::string::npos)
          << int(c.ch) << "\n"
          << svg;
    }
  }
}

TEST(ScreenSvgTest, GlyphsOfARowShareOneGroupPerLook) {
  ScreenModel model = blank_model();
  const char* text = "F1: RUN";
  // The first three characters, "F1:", are bright and the rest normal. They start at column 3, so
  // F stands at x 30 and R, the fifth character, at 70; the space at 60 yields no element.
  for (int c = 0; text[c] != '\0'; ++c) {
    model.cells[9][3 + c] =
        Cell{static_cast<std::uint8_t>(text[c]), c < 3 ? attr_bright : attr_normal};
  }
  // This bright cell comes after the normal ones. It must still join the first group, which shows
  // that glyphs are gathered by look over the whole row and not by neighbouring cells.
  model.cells[9][20] = Cell{'X', attr_bright};
  const std::string svg = screen_svg(model, "");
  // Row 9 has its baseline at 9 * 20 + 15 = 195. The position of each glyph is given on its own,
  // so a gap inside a group needs no filler.
  EXPECT_NE(svg.find("<g transform=\"translate(0 195)\" fill=\"#ffffff\" font-weight=\"bold\">\n"
                     "<text x=\"30\">F</text>\n<text x=\"40\">1</text>\n<text x=\"50\">:</text>\n"
                     "<text x=\"200\">X</text>\n</g>\n"
                     "<g transform=\"translate(0 195)\" fill=\"#aaaaaa\">\n"
                     "<text x=\"70\">R</text>\n<text x=\"80\">U</text>\n<text x=\"90\">N</text>\n"
                     "</g>\n"),
            std::string::npos)
      << svg;
}

TEST(ScreenSvgTest, BackgroundsAreRunsOfOneColour) {
  ScreenModel model = blank_model();
  // Columns 2 to 5 are four cells, so their run starts at x 20 and is 40 wide; row 24 puts it at y
  // 480.
  for (int c = 2; c < 6; ++c) {
    model.cells[24][c].attr = attr_inverse;
  }
  model.cells[24][6].attr = 0x78; // white, not grey: a run of its own
  // This run reaches the last column, where no differing cell follows to end it, so it must be
  // closed by the end of the row: 70 cells from x 100 give a width of 700.
  for (int c = 10; c < 80; ++c) {
    model.cells[24][c].attr = attr_inverse;
  }
  const std::string svg = screen_svg(model, "");
  // The background of the picture and three runs make four. The black cells in columns 7 to 9 part
  // the last two runs and get no rectangle.
  EXPECT_EQ(occurrences(svg, "<rect "), 4) << svg;
  EXPECT_NE(svg.find("<rect x=\"20\" y=\"480\" width=\"40\" height=\"20\" fill=\"#aaaaaa\"/>\n"
                     "<rect x=\"60\" y=\"480\" width=\"10\" height=\"20\" fill=\"#ffffff\"/>\n"
                     "<rect x=\"100\" y=\"480\" width=\"700\" height=\"20\" fill=\"#aaaaaa\"/>\n"),
            std::string::npos)
      << svg;
}

TEST(ScreenSvgTest, CursorWhereItStandsInItsShape) {
  // The cursor takes the colour of the glyph in its cell, so it is black on a reversed cell. A
  // block hides the glyph, which is therefore drawn again in black and keeps its bold weight.
  // Column 80 is one past the last index, 79, and draws nothing.
  const struct {
    const char* what;
    bool visible;
    CursorShape shape;
    int column;
    std::uint8_t attr;
    const char* drawn; // the cursor's elements, nullptr when none may be drawn
  } cases[] = {
      {"hidden", false, CursorShape::normal, 31, 0x07, nullptr},
      {"underline", true, CursorShape::normal, 31, 0x07,
       "<rect x=\"310\" y=\"418\" width=\"10\" height=\"2\" fill=\"#aaaaaa\"/>\n</svg>"},
      {"underline on inverse", true, CursorShape::normal, 31, 0x70,
       "<rect x=\"310\" y=\"418\" width=\"10\" height=\"2\" fill=\"#000000\"/>\n</svg>"},
      {"block", true, CursorShape::insert, 31, 0x07,
       "<rect x=\"310\" y=\"400\" width=\"10\" height=\"20\" fill=\"#aaaaaa\"/>\n"
       "<text x=\"310\" y=\"415\" fill=\"#000000\">_</text>\n</svg>"},
      {"block on bold", true, CursorShape::insert, 31, 0x0F,
       "<rect x=\"310\" y=\"400\" width=\"10\" height=\"20\" fill=\"#ffffff\"/>\n"
       "<text x=\"310\" y=\"415\" fill=\"#000000\" font-weight=\"bold\">_</text>\n</svg>"},
      {"off the grid", true, CursorShape::normal, 80, 0x07, nullptr},
  };
  for (const auto& c : cases) {
    ScreenModel model = blank_model();
    // The glyph stands in the cell at column 31 of row 20, at x 310 and y 400, so all cases but
    // the one off the grid have the cursor right on it.
    model.cells[20][31] = Cell{'_', c.attr};
    model.cursor_visible = c.visible;
    model.cursor_shape = c.shape;
    model.column = c.column;
    model.row = 20;
    const std::string svg = screen_svg(model, "");
    // The reversed cell has a background rectangle of its own, which must not be taken for a
    // cursor.
    const int backgrounds = c.attr == 0x70 ? 1 : 0;
    if (c.drawn == nullptr) {
      EXPECT_EQ(occurrences(svg, "<rect "), 1 + backgrounds) << c.what;
      // The single text element is the glyph itself; a second one would be the copy that a block
      // cursor draws.
      EXPECT_EQ(occurrences(svg, "<text"), 1) << c.what;
    } else {
      // Each expected text ends with the closing svg tag, so the cursor must be the last thing
      // drawn; anything earlier could be covered by backgrounds or glyphs.
      EXPECT_NE(svg.find(c.drawn), std::string::npos) << c.what << "\n" << svg;
    }
  }
}

TEST(ScreenSvgTest, TitleIsEscaped) {
  // The ampersand and the angle brackets appear together to catch escaping twice: if the
  // ampersands were replaced after the brackets, "&lt;" would turn into "&amp;lt;".
  EXPECT_NE(
      screen_svg(blank_model(), "F9 & F10 <keys>").find("<title>F9 &amp; F10 &lt;keys&gt;</title>"),
      std::string::npos);
}

} // namespace
} // namespace ptm::pictures
