// ptminstl: the installer and configurator of Pictorium.
#include "console/signals.h"
#include "console/terminal.h"
#include "main/main_flow.h"
#include "main/standard_descriptors.h"

int main() {
  // Before anything is opened: a closed standard descriptor would be taken by PTM.EXE.
  if (!ptm::open_missing_standard_descriptors()) {
    return ptm::exit_other;
  }
  // Ctrl+C from here on ends the run as an abort, wherever start-up is.
  ptm::install_signal_handlers();
  ptm::prepare_locale();
  return ptm::run_installer(ptm::open_terminal);
}
