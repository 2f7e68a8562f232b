// ptminstl: the installer and configurator of Pictorium.
#include "main/main_flow.h"
#include "main/usage.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"
#include "terminal/terminal.h"
#include "terminal/terminal_draw.h"
#include "texts/message_table.h"

int main(int argc, char** argv) {
  // --help and --version alone are answered before anything, a file or the terminal, is touched.
  if (const ptm::ArgumentRequest request = ptm::argument_request(argc, argv);
      request != ptm::ArgumentRequest::run) {
    return ptm::answer_request(request);
  }
  // Before anything is opened: a closed standard descriptor would be taken by PTM.EXE.
  if (!ptm::open_missing_standard_descriptors()) {
    return ptm::exit_other;
  }
  // Ctrl+C from here on ends the run as an abort, wherever start-up is.
  ptm::install_signal_handlers();
  ptm::prepare_locale();
  // The size notice and the reasons a terminal is refused in the words of the table of texts,
  // which the overrides may replace.
  ptm::set_size_notice_words(ptm::size_notice_text);
  ptm::set_terminal_refusal_words(ptm::terminal_refusal_text);
  return ptm::run_installer(ptm::open_terminal);
}
