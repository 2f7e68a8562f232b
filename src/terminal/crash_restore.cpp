// The crash handlers: only async-signal-safe calls (write, tcsetattr, raise) on data kept
// ready in static storage, then the signal again with its default action.
#include "terminal/crash_restore.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace ptm {
namespace {

// SIGQUIT is here because Ctrl+\ sends it: it dumps core like a crash and must not leave the
// user's terminal in the program's modes on the alternate screen.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
// Signals sent from outside whose default action ends the run as well (they wait while a file
// is written, and then end it): the terminal is given back before they do, unless the program
// was started with them ignored, which stays so. The real-time signals are taken as well.
constexpr int ending_signals[] = {SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
                                  SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr std::size_t reset_capacity = 512;
constexpr int most_signals = NSIG; // one more than the highest signal number

struct CrashRestore {
  int fd = -1;
  struct termios saved {};
  char reset[reset_capacity] = {};
  std::size_t length = 0;
};

CrashRestore restore;
volatile sig_atomic_t armed = 0;
// What the ending signals did before the handler was installed, by number.
struct sigaction previous_actions[most_signals];
bool replaced[most_signals] = {};

// Room for the handler when the crash is a stack overflow.
alignas(16) char alternate_stack[64 * 1024];

extern "C" void on_crash(int signal_number) {
  if (armed != 0) {
    armed = 0;
    std::size_t done = 0;
    while (done < restore.length) {
      const ssize_t n = ::write(restore.fd, restore.reset + done, restore.length - done);
      if (n <= 0) {
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    ::tcsetattr(restore.fd, TCSANOW, &restore.saved);
  }
  // SA_RESETHAND has put back the default action and SA_NODEFER lets it strike at once.
  ::raise(signal_number);
}

// Returns the action that runs on_crash once, on the alternate stack.
struct sigaction crash_action() {
  struct sigaction action {};
  action.sa_handler = on_crash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  return action;
}

// Gives ending signal `s` the crash handler where it has its default action, noting what it had.
void take_ending_signal(int s) {
  if (s <= 0 || s >= most_signals || sigaction(s, nullptr, &previous_actions[s]) != 0 ||
      previous_actions[s].sa_handler != SIG_DFL) {
    return;
  }
  const struct sigaction action = crash_action();
  replaced[s] = sigaction(s, &action, nullptr) == 0;
}

// Gives ending signal `s` back what it had before take_ending_signal.
void give_back_ending_signal(int s) {
  if (s > 0 && s < most_signals && replaced[s]) {
    sigaction(s, &previous_actions[s], nullptr);
    replaced[s] = false;
  }
}

// Gives every crash and ending signal the crash handler (undo: false, back to the defaults and
// to what the ending signals had).
void set_crash_actions(bool install) {
  struct sigaction action = crash_action();
  if (!install) {
    action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
  }
  for (int s : crash_signals) {
    sigaction(s, &action, nullptr);
  }
  const auto each_ending = [](void (*apply)(int)) {
    for (int s : ending_signals) {
      apply(s);
    }
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
      apply(s);
    }
  };
  each_ending(install ? take_ending_signal : give_back_ending_signal);
}

} // namespace

bool arm_crash_restore(int fd, const struct termios& saved, const char* reset, std::size_t length) {
  if (length > reset_capacity) {
    return false;
  }
  armed = 0;
  restore.fd = fd;
  restore.saved = saved;
  std::memcpy(restore.reset, reset, length);
  restore.length = length;
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);
  set_crash_actions(true);
  armed = 1;
  return true;
}

void disarm_crash_restore() {
  armed = 0;
  set_crash_actions(false);
  restore = CrashRestore{};
}

} // namespace ptm
