// The installer's top level: start-up, the main menu loop, save and abort.
#pragma once

#include <array>
#include <string>

#include "config/config_block.h"
#include "console/console.h"
#include "model/driver_catalog.h"
#include "model/target_file.h"
#include "platform/file_causes.h"
#include "reslib/resource_library.h"
#include "terminal/terminal.h"

namespace ptm {

// The driver library of one kind and its catalog, as the start-up left them.
struct KindLibrary {
  LibraryHandle library = 0;
  DriverCatalog catalog;
  bool catalog_exists = false; // the main menu offers the kind's screen
};

// Everything the run owns from start-up to its end.
struct RunState {
  TargetFile target_file;
  ConfigBlock config;
  LibraryHandle main_library = 0;
  std::array<KindLibrary, driver_kind_count> drivers{}; // by DriverKind
  JournalRecovery start_journal; // what the start-up did with a journal an edit left behind
  bool save_failed = false;      // F10 at the main menu could not write PTM.EXE
};

// Exit statuses of a run.
constexpr int exit_saved = 0;
constexpr int exit_aborted = 1;
constexpr int exit_other = 2;
constexpr int exit_signal_base = 128;

// Draws the main menu and returns the first key pressed.
KeyCode main_menu(const RunState& run);
// Takes a terminal for the screens and attaches its backend; false, with `reason`, when none.
using TerminalOpener = bool (*)(std::string& reason);

// Returns the reason a terminal is refused in the words of the table of texts, `detail` in
// place of the cause's %s.
std::string terminal_refusal_text(TerminalRefusal refusal, const std::string& detail);
// Returns the line on standard error (without the program's name) that says why PTM.EXE could
// not be used, for `problem`, in the words of the table of texts: today's words where the text
// is as built in, and the system's own for a system cause.
std::string exe_problem_text(const FileProblem& problem);

// Runs the installer in the current directory and returns the exit status. The terminal is
// taken with `open_screen` only once start-up has succeeded (the tests pass a headless one).
int run_installer(TerminalOpener open_screen);

} // namespace ptm
