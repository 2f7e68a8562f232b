// Whole runs of the installer in the test process, on the headless terminal: the exit status,
// whether the run took the terminal, and what it printed.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"

namespace ptm::test {

// Runs the installer in the current directory; once start-up has succeeded it takes the
// headless terminal with `keys` and `options`. Standard output goes wherever it goes now, and
// the backend is left as the run left it. Returns the exit status.
int run_installer_headless(std::vector<KeyCode> keys, HeadlessOptions options = {});
// Whether the last run_installer_headless took the (headless) terminal.
bool headless_terminal_taken();

// What one run of the installer did.
struct RunResult {
  int status = -1;
  std::string out;            // the bytes sent to standard output
  bool screen_opened = false; // whether the run took a (headless) terminal
};

// Runs the installer as run_installer_headless does, with standard output captured; standard
// output goes back to the process and the headless backend is detached afterwards.
RunResult run_installer_with(std::vector<KeyCode> keys, HeadlessOptions options = {});

} // namespace ptm::test
