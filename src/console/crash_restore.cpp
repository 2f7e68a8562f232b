// The crash handlers: only async-signal-safe calls (write, tcsetattr, raise) on data kept
// ready in static storage, then the signal again with its default action.
#include "console/crash_restore.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace ptm {
namespace {

// SIGQUIT is here because Ctrl+\ sends it: it dumps core like a crash and must not leave the
// user's terminal in the program's modes on the alternate screen.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr std::size_t reset_capacity = 512;

struct CrashRestore {
  int fd = -1;
  struct termios saved {};
  char reset[reset_capacity] = {};
  std::size_t length = 0;
};

CrashRestore restore;
volatile sig_atomic_t armed = 0;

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

// Gives every crash signal `handler` (SIG_DFL to undo).
void set_crash_action(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = handler == SIG_DFL ? 0 : (SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  for (int s : crash_signals) {
    sigaction(s, &action, nullptr);
  }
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
  set_crash_action(on_crash);
  armed = 1;
  return true;
}

void disarm_crash_restore() {
  armed = 0;
  set_crash_action(SIG_DFL);
  restore = CrashRestore{};
}

} // namespace ptm
