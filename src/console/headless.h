// The headless backend: keys from a script, presents counted, nothing drawn anywhere. Tests
// run every screen against it and read the grid with screen_model().
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "console/console.h"

namespace ptm {

struct HeadlessStats {
  int presents = 0;     // how often the grid was presented (key reads and present_screen)
  int bells = 0;        // how often the bell rang
  bool ran_dry = false; // a key was asked for after the script had run out
  std::vector<ScreenModel> frames; // the screen at every key read, when recording was asked for
};

// What a headless run does beyond answering keys; the default does nothing more.
struct HeadlessOptions {
  bool record_frames = false;        // keep a copy of the screen in frames at every key read
  std::function<void()> at_key_read; // when set, run at every key read (after the copy is kept)
};

// Options that keep the screen at every key read and run `at_key_read` (when given) there.
HeadlessOptions recording(std::function<void()> at_key_read = {});
// Clears the grid and attaches the headless backend with `keys` as the keyboard. When the
// script runs out, it answers Enter and F9 by turns so that every screen comes to an end.
void start_headless(std::vector<KeyCode> keys, HeadlessOptions options = {});
// Adds `keys` behind the keys not yet read.
void add_headless_keys(std::initializer_list<KeyCode> keys);
// What the headless backend has seen since start_headless.
const HeadlessStats& headless_stats();
// Detaches the headless backend.
void stop_headless();

} // namespace ptm
