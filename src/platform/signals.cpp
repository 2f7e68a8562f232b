// Terminating signals set a flag; start-up and the key loop (read_key) turn it into the end of
// the run, and loops of system calls stop for it unless a write holds the signals. Ctrl+Z sets
// another, for the terminal backend to suspend at a safe point. Around a write of PTM.EXE or
// PTM.RES the signals that would end or stop the process are blocked, and whatever arrived is
// delivered once it is complete.
#include "platform/signals.h"

#include <csignal>
#include <initializer_list>

namespace ptm {
namespace {

volatile std::sig_atomic_t pending_signal = 0;
volatile std::sig_atomic_t suspend_requested = 0;
// How many holds are in force: while one is, the calls of a write go on whatever is pending.
int holds_in_force = 0;

// The asynchronous signals whose default action ends or stops the process; the real-time
// signals, which end it too, are added by range. SIGXFSZ is ignored instead, and the crash
// signals a fault of the program raises itself (SEGV, BUS, FPE, ILL, ABRT) are never held.
constexpr int held_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGPIPE, SIGALRM, SIGTERM,   SIGUSR1, SIGUSR2,
    SIGTSTP,   SIGTTIN, SIGTTOU, SIGIO,   SIGPROF, SIGVTALRM, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

extern "C" void on_terminating_signal(int signal_number) {
  pending_signal = signal_number;
}

extern "C" void on_suspend_signal(int) {
  suspend_requested = 1;
}

// Gives SIGTSTP `handler`, without SA_RESTART so a blocked read returns at once.
void set_suspend_action(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGTSTP, &action, nullptr);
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
  ignore_file_size_signal();
}

void ignore_file_size_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void ignore_broken_pipe_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int take_pending_signal() {
  const int s = pending_signal;
  pending_signal = 0;
  return s;
}

void note_signal(int signal_number) {
  pending_signal = signal_number;
}

bool signal_pending() {
  return pending_signal != 0;
}

bool calls_may_go_on() {
  return pending_signal == 0 || holds_in_force > 0;
}

void install_suspend_handler() {
  suspend_requested = 0;
  set_suspend_action(on_suspend_signal);
}

void remove_suspend_handler() {
  set_suspend_action(SIG_DFL);
  suspend_requested = 0;
}

bool take_suspend_request() {
  const bool requested = suspend_requested != 0;
  suspend_requested = 0;
  return requested;
}

void suspend_process() {
  set_suspend_action(SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  std::raise(SIGTSTP); // stops here until SIGCONT
  set_suspend_action(on_suspend_signal);
}

SignalHold hold_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : held_signals) {
    sigaddset(&held, s);
  }
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
    sigaddset(&held, s);
  }
  SignalHold hold;
  hold.held = sigprocmask(SIG_BLOCK, &held, &hold.previous) == 0;
  ++holds_in_force; // also when the mask could not be changed: the write still completes
  return hold;
}

void release_signals(const SignalHold& hold) {
  --holds_in_force;
  if (hold.held) {
    sigprocmask(SIG_SETMASK, &hold.previous, nullptr);
  }
}

} // namespace ptm
