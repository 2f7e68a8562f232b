// The installer's top level: start-up, the main menu loop, save and abort.
#pragma once

#include "config/config_block.h"
#include "console/console.h"
#include "main/target_file.h"
#include "reslib/resource_library.h"

namespace ptm {

// Everything the run owns from start-up to its end.
struct RunState {
  TargetFile target_file;
  ConfigBlock config;
  LibraryHandle main_library = 0;
  LibraryHandle svga_library = 0;
  LibraryHandle printer_library = 0;
};

// Exit statuses of a run.
constexpr int exit_saved = 0;
constexpr int exit_aborted = 1;
constexpr int exit_other = 2;
constexpr int exit_signal_base = 128;

// Draws the main menu and returns the first key pressed.
KeyCode main_menu(const RunState& run);
// Runs the installer in the current directory and returns the exit status. Uses the terminal
// unless a backend is attached already (the tests attach the headless one).
int run_installer();

} // namespace ptm
