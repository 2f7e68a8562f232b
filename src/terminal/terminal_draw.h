// Drawing the screen model with curses: how a cell's byte and attribute look on a terminal
// (kept free of curses so it can be checked without one), the notice shown on a terminal too
// small for the screen, and the drawing itself, row by row as the layout places them.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "terminal/terminal_layout.h"

namespace ptm {

// How an attribute byte is shown: bits of style_reverse and style_bold.
constexpr unsigned style_reverse = 1;
constexpr unsigned style_bold = 2;

// Returns the style of attribute `attr`: 7 plain, 0x70 reverse, 15 bold; any other byte is
// reverse when its background is not black and bold when its bright bit is set.
unsigned cell_style(std::uint8_t attr);
// Returns the character drawn for the code page 437 byte `ch`: its glyph, 0x00 and 0xFF blank.
char32_t cell_glyph(std::uint8_t ch);
// Returns the notice shown instead of the screen on a terminal of `columns` x `rows`, in code
// page 437: the size needed and the size there is on one line, the way out on the next. The
// words are the ones set_size_notice_words was given, else the layer's own.
std::string size_notice(int columns, int rows);
// Makes the notice, in code page 437, of a terminal of `columns` x `rows` that needs
// `least_columns` x `least_rows`.
using SizeNoticeWords = std::string (*)(int least_columns, int least_rows, int columns, int rows);
// Has the size notice take its words from `words` (the installer's table of texts, which this
// layer does not see); nullptr puts the layer's own back.
void set_size_notice_words(SizeNoticeWords words);

// Draws every cell of `model` that `layout` shows into the curses screen, each row on the
// terminal row the layout gives it (nothing is sent until a refresh).
void draw_model(const ScreenModel& model, const TerminalLayout& layout);
// Blanks the curses screen and draws the size notice at its top left.
void draw_size_notice(int columns, int rows);

} // namespace ptm
