// ptminstl: the installer and configurator of Pictorium.
#include "console/signals.h"
#include "console/terminal.h"
#include "main/main_flow.h"

int main() {
  ptm::prepare_locale();
  ptm::install_signal_handlers();
  return ptm::run_installer(ptm::open_terminal);
}
