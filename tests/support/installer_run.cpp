// Whole runs of the installer on the headless terminal.
#include "support/installer_run.h"

#include <utility>

#include "main/main_flow.h"
#include "support/stdout_capture.h"

namespace ptm::test {
namespace {

std::vector<KeyCode> script;
HeadlessOptions script_options;
bool opened = false;

// The terminal opener of the runs: the headless backend with the run's keys and options.
bool open_headless(std::string&) {
  opened = true;
  start_headless(std::move(script), std::move(script_options));
  return true;
}

} // namespace

int run_installer_headless(std::vector<KeyCode> keys, HeadlessOptions options) {
  script = std::move(keys);
  script_options = std::move(options);
  opened = false;
  const int status = run_installer(open_headless);
  script_options = HeadlessOptions{}; // a run that took no terminal keeps no callback
  return status;
}

bool headless_terminal_taken() {
  return opened;
}

RunResult run_installer_with(std::vector<KeyCode> keys, HeadlessOptions options) {
  capture_stdout();
  RunResult result;
  result.status = run_installer_headless(std::move(keys), std::move(options));
  stop_capturing_stdout();
  stop_headless();
  result.out = captured_stdout();
  result.screen_opened = opened;
  return result;
}

} // namespace ptm::test
