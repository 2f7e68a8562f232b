// The screen model as SVG: one background rectangle per run of cells that share a colour
// other than black, one text element per row and look with every glyph placed on its own
// cell (so no font can pull the grid out of line), then the cursor.
#include "pictures/screen_svg.h"

#include <cstdint>
#include <vector>

#include "platform/cp437.h"
#include "terminal/terminal_draw.h"

namespace ptm::pictures {
namespace {

// How one cell looks: the colour of its glyph and of its background, and the weight.
struct Look {
  Colour ink;
  Colour paper;
  bool bold;
};

constexpr const char* colour_values[] = {"#000000", "#aaaaaa", "#ffffff"};

// Tells whether two looks are the same.
bool operator==(const Look& a, const Look& b) {
  return a.ink == b.ink && a.paper == b.paper && a.bold == b.bold;
}

// Returns the look of attribute `attr` as the terminal shows it: bold brightens the grey
// glyph to white, and reverse then swaps glyph and background.
Look look_of(std::uint8_t attr) {
  const unsigned style = cell_style(attr);
  const bool bold = (style & style_bold) != 0;
  const Colour ink = bold ? Colour::white : Colour::grey;
  if ((style & style_reverse) != 0) {
    return {Colour::black, ink, bold};
  }
  return {ink, Colour::black, bold};
}

// Appends `u` to `out` as UTF-8, with the characters XML reserves as their entities.
void append_xml_char(std::string& out, char32_t u) {
  switch (u) {
    case U'&':
      out += "&amp;";
      break;
    case U'<':
      out += "&lt;";
      break;
    case U'>':
      out += "&gt;";
      break;
    default:
      append_utf8(out, u);
  }
}

// Returns `text` (UTF-8) with the characters XML reserves as their entities.
std::string xml_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Appends a rectangle of `columns` cells from `column`, `row` (counted from 0), `height` units
// tall and standing on the cell's bottom when shorter than a cell.
void append_rect(std::string& out, int column, int row, int columns, int height, Colour fill) {
  out += "<rect x=\"" + std::to_string(column * cell_width) + "\" y=\"" +
         std::to_string(row * cell_height + cell_height - height) + "\" width=\"" +
         std::to_string(columns * cell_width) + "\" height=\"" + std::to_string(height) +
         "\" fill=\"" + colour_value(fill) + "\"/>\n";
}

// Appends the backgrounds of `row` that are not black, one rectangle per run of equal colour.
void append_backgrounds(std::string& out, const ScreenModel& model, int row) {
  int c = 0;
  while (c < screen_columns) {
    const Colour paper = look_of(model.cells[row][c].attr).paper;
    int end = c + 1;
    while (end < screen_columns && look_of(model.cells[row][end].attr).paper == paper) {
      ++end;
    }
    if (paper != Colour::black) {
      append_rect(out, c, row, end - c, cell_height, paper);
    }
    c = end;
  }
}

// The glyphs of one row that share a look: their columns and their characters.
struct GlyphRun {
  Look look;
  std::vector<int> columns;
  std::vector<char32_t> glyphs;
};

// Appends one glyph as a text element of its own at `column`, `y` (a lone x is understood by
// every renderer; a list of glyph positions is not).
void append_glyph(std::string& out, int column, const char* y, char32_t glyph) {
  out += "<text x=\"" + std::to_string(column * cell_width) + "\"" + y + ">";
  append_xml_char(out, glyph);
  out += "</text>\n";
}

// Appends the glyphs of `run` on `row` as one group in the run's ink and weight.
void append_run(std::string& out, const GlyphRun& run, int row) {
  out += "<g transform=\"translate(0 " + std::to_string(row * cell_height + baseline) +
         ")\" fill=\"" + colour_value(run.look.ink) + "\"";
  out += run.look.bold ? " font-weight=\"bold\">\n" : ">\n";
  for (std::size_t i = 0; i < run.columns.size(); ++i) {
    append_glyph(out, run.columns[i], "", run.glyphs[i]);
  }
  out += "</g>\n";
}

// Appends the glyphs of `row`, blanks left out, grouped by look in the order they first appear.
void append_glyphs(std::string& out, const ScreenModel& model, int row) {
  std::vector<GlyphRun> runs;
  for (int c = 0; c < screen_columns; ++c) {
    const Cell& cell = model.cells[row][c];
    const char32_t glyph = cell_glyph(cell.ch);
    if (glyph == U' ') {
      continue;
    }
    const Look look = look_of(cell.attr);
    GlyphRun* run = nullptr;
    for (GlyphRun& r : runs) {
      run = r.look == look ? &r : run;
    }
    if (run == nullptr) {
      runs.push_back(GlyphRun{look, {}, {}});
      run = &runs.back();
    }
    run->columns.push_back(c);
    run->glyphs.push_back(glyph);
  }
  for (const GlyphRun& run : runs) {
    append_run(out, run, row);
  }
}

// Appends the cursor when it is visible on the grid: an underline in the colour of the cell's
// glyph, or for the insert shape a block of that colour with the glyph cut out of it.
void append_cursor(std::string& out, const ScreenModel& model) {
  const bool on_grid = model.column >= 0 && model.column < screen_columns && model.row >= 0 &&
                       model.row < screen_rows;
  if (!model.cursor_visible || !on_grid) {
    return;
  }
  const Cell& cell = model.cells[model.row][model.column];
  const Look look = look_of(cell.attr);
  if (model.cursor_shape == CursorShape::normal) {
    append_rect(out, model.column, model.row, 1, underline_size, look.ink);
    return;
  }
  append_rect(out, model.column, model.row, 1, cell_height, look.ink);
  const char32_t glyph = cell_glyph(cell.ch);
  if (glyph != U' ') {
    const std::string y = " y=\"" + std::to_string(model.row * cell_height + baseline) +
                          "\" fill=\"" + colour_value(look.paper) + "\"" +
                          (look.bold ? " font-weight=\"bold\"" : "");
    append_glyph(out, model.column, y.c_str(), glyph);
  }
}

} // namespace

const char* colour_value(Colour colour) {
  return colour_values[static_cast<int>(colour)];
}

std::string screen_svg(const ScreenModel& model, std::string_view title) {
  const std::string width = std::to_string(screen_columns * cell_width);
  const std::string height = std::to_string(screen_rows * cell_height);
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" +
                    height + "\" viewBox=\"0 0 " + width + " " + height +
                    "\" font-family=\"monospace\" font-size=\"" + std::to_string(font_size) +
                    "\">\n";
  out += "<title>" + xml_text(title) + "</title>\n";
  out += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"" +
         colour_value(Colour::black) + "\"/>\n";
  for (int r = 0; r < screen_rows; ++r) {
    append_backgrounds(out, model, r);
  }
  for (int r = 0; r < screen_rows; ++r) {
    append_glyphs(out, model, r);
  }
  append_cursor(out, model);
  out += "</svg>\n";
  return out;
}

} // namespace ptm::pictures
