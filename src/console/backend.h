// The seam between the console and whatever presents it: the terminal backend, or the
// headless one of the tests. A backend is a plain record of functions.
#pragma once

#include <cstddef>

#include "console/console.h"

namespace ptm {

struct ConsoleBackend {
  // Presents the grid and waits for the next key; returns 0 when the wait was cut short
  // (a signal arrived), so the console can act on it.
  KeyCode (*wait_key)();
  // Presents the grid now.
  void (*present)();
  // Rings the terminal's bell.
  void (*bell)();
  // Gives the terminal back to the user.
  void (*release)();
};

// Makes `backend` the one the console presents through; nullptr means no terminal is held.
void attach_backend(const ConsoleBackend* backend);
// Tells whether a backend is attached, that is, whether the console's output goes to the grid.
bool terminal_held();
// Gives the terminal back (when one is held) and detaches its backend.
void release_terminal();

// Where the process's standard output goes; tests swap it to capture the closing message.
using StdoutSink = void (*)(const char* bytes, std::size_t count);
void set_stdout_sink(StdoutSink sink);

// What read_key does when a terminating signal is pending: the main flow ends the run there.
using InterruptHandler = void (*)(int signal_number);
void set_interrupt_handler(InterruptHandler handler);

} // namespace ptm
