// Terminating signals set a flag; the key loop (read_key) turns it into the end of the run.
#include "console/signals.h"

#include <csignal>
#include <initializer_list>

namespace ptm {
namespace {

volatile std::sig_atomic_t pending_signal = 0;

extern "C" void on_terminating_signal(int signal_number) {
  pending_signal = signal_number;
}

} // namespace

void install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_terminating_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0; // no SA_RESTART: a blocked read of the keyboard returns at once
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(s, &action, nullptr);
  }
}

int take_pending_signal() {
  const int s = pending_signal;
  pending_signal = 0;
  return s;
}

void note_signal(int signal_number) {
  pending_signal = signal_number;
}

} // namespace ptm
