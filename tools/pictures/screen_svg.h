// Pictures of the screen model as SVG documents: the 80x25 grid on a monospace raster, each
// cell's code page 437 glyph and attribute drawn as the terminal draws them, and the cursor
// where it stands, in its shape, when it is visible.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace ptm::pictures {

// The raster of a picture, in SVG user units (pixels).
constexpr int cell_width = 10;
constexpr int cell_height = 20;
constexpr int font_size = 16;
constexpr int baseline = 15;      // from the top of a cell
constexpr int underline_size = 2; // the height of the normal (underline) cursor

// The colours of the terminal the pictures show: light grey on black, white for bold.
enum class Colour : std::uint8_t { black, grey, white };
// Returns the SVG colour of `colour` ("#000000", "#aaaaaa", "#ffffff").
const char* colour_value(Colour colour);

// Returns the SVG document that shows `model`, with `title` (UTF-8) as its title.
std::string screen_svg(const ScreenModel& model, std::string_view title);

} // namespace ptm::pictures
