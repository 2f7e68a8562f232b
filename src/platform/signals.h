// Signals: terminating signals only set a flag that start-up and the key loop act on, and that
// loops of system calls give way to; Ctrl+Z asks the terminal backend to suspend; while PTM.EXE
// or PTM.RES is written, every signal that would end or stop the process is held. (Crashes:
// crash_restore.h.)
#pragma once

#include <cerrno>
#include <csignal>

namespace ptm {

// Installs the handlers of SIGINT, SIGTERM and SIGHUP (they set the pending flag) and ignores
// SIGXFSZ, as ignore_file_size_signal does.
void install_signal_handlers();
// Ignores SIGXFSZ, so a write past a file size limit comes back short and is reported as a
// failed write instead of ending the process in its middle.
void ignore_file_size_signal();
// Ignores SIGPIPE, so a write to a pipe nobody reads comes back as EPIPE and is reported,
// instead of ending a run that may have made its change already.
void ignore_broken_pipe_signal();
// Returns the pending terminating signal and clears it, or 0 when none is pending.
int take_pending_signal();
// Marks `signal_number` as pending, as its handler does.
void note_signal(int signal_number);
// Tells whether a terminating signal is pending, without taking it.
bool signal_pending();
// Tells whether a loop of system calls may make its next call, an interrupted one (EINTR) made
// again included: not while a terminating signal is pending, so that the run can end, unless
// the signals are held for a write of PTM.EXE or PTM.RES, which completes first.
bool calls_may_go_on();
// Makes the system call `call` (a function returning what the call returns, -1 with errno on
// failure) and makes it again while it comes back interrupted (EINTR) and calls_may_go_on says
// the run may wait for it; returns its last result. Every retry of an interrupted call is this
// loop.
template <typename Call> auto retry_interrupted(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR && calls_may_go_on()) {
    result = call();
  }
  return result;
}

// Catches Ctrl+Z (SIGTSTP) as a request that the terminal backend acts on: it gives the
// terminal back, stops, and draws the whole screen again when continued.
void install_suspend_handler();
// Gives SIGTSTP its default action again.
void remove_suspend_handler();
// Returns whether a suspend was asked for since the last call, and clears the request.
bool take_suspend_request();
// Stops the process as Ctrl+Z does by default; returns once it is continued.
void suspend_process();

// The signal mask from before hold_signals, to be put back by release_signals.
struct SignalHold {
  sigset_t previous;
  bool held = false; // false when the mask could not be changed
};
// Blocks every asynchronous signal whose default action ends or stops the process (INT, TERM,
// HUP, QUIT, TSTP, PIPE, ALRM, USR1, USR2, VTALRM, PROF and the others), so that a write is
// never cut off in its middle; returns what release_signals needs. Crash signals stay free.
// Holds nest; each is released once.
SignalHold hold_signals();
// Puts back the mask `hold` kept and ends the hold: the signals that arrived meanwhile are acted
// on now.
void release_signals(const SignalHold& hold);

} // namespace ptm
