// The headless backend: keys from a script, presents counted, nothing drawn anywhere. Tests
// run every screen against it and read the grid with screen_model().
#pragma once

#include <initializer_list>
#include <vector>

#include "console/console.h"

namespace ptm {

struct HeadlessStats {
  int presents = 0;     // how often the grid was presented (key reads and present_screen)
  int bells = 0;        // how often the bell rang
  bool ran_dry = false; // a key was asked for after the script had run out
};

// Clears the grid and attaches the headless backend with `keys` as the keyboard. When the
// script runs out, it answers Enter and F9 by turns so that every screen comes to an end.
void start_headless(std::vector<KeyCode> keys);
// Adds `keys` behind the keys not yet read.
void add_headless_keys(std::initializer_list<KeyCode> keys);
// What the headless backend has seen since start_headless.
const HeadlessStats& headless_stats();
// Detaches the headless backend.
void stop_headless();

} // namespace ptm
