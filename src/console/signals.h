// Signals: terminating signals only set a flag that the key loop acts on; crashes give the
// user a working terminal before the process dies.
#pragma once

namespace ptm {

// Installs the handlers of SIGINT, SIGTERM and SIGHUP (they set the pending flag).
void install_signal_handlers();
// Returns the pending terminating signal and clears it, or 0 when none is pending.
int take_pending_signal();
// Marks `signal_number` as pending, as its handler does.
void note_signal(int signal_number);

} // namespace ptm
