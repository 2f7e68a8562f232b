// The terminal's cursor: shown or hidden, and its shape, through the cursor-style capability
// (Ss/Se) when the terminal has one, else through the curses visibility levels.
#pragma once

#include <string>

#include "console/console.h"

namespace ptm {

struct CursorControl {
  std::string style_set;   // Ss: sets a cursor style; empty when the terminal has none
  std::string style_reset; // Se: back to the user's style
  int visibility = -1;     // the curs_set level last set, -1 when not known
  int style = -1;          // the cursor style last sent, -1 when not known
};

// The cursor styles sent through Ss: a blinking underline and a blinking block, as on a PC.
constexpr int style_underline = 3;
constexpr int style_block = 1;

// Returns a control for a terminal with the capabilities `style_set` and `style_reset`.
CursorControl cursor_control(std::string style_set, std::string style_reset);
// Fills `levels` with the curs_set levels that take the cursor from level `from` (-1 not
// known) to `to`, and returns how many there are. Level 2 is reached through 1: some
// terminals show the cursor only when told it is visible before being told it is very visible.
int visibility_steps(int from, int to, int levels[2]);
// Shows the cursor (of `shape`) or hides it, sending only what differs from what was set.
void show_cursor(CursorControl& control, int fd, bool visible, CursorShape shape);
// Forgets what was set, so the next show_cursor sends everything again.
void forget_cursor(CursorControl& control);
// Returns the bytes that give the user's cursor style back (empty without Ss).
std::string cursor_style_reset(const CursorControl& control);
// Sends those bytes to terminal `fd` when a style was set.
void restore_cursor_style(CursorControl& control, int fd);

} // namespace ptm
