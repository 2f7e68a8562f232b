// Holding signals around a write: every signal that would end or stop the process waits until
// the hold is released and then does what it would have done; the crash signals never wait.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/signals.h"

namespace ptm {
namespace {

// How a child that raised a signal inside a hold came to its end.
struct HeldEnd {
  bool survived_the_raise = false; // it went on to release the hold
  int status = 0;                  // its wait status (stopped or ended)
};

// Forks a child that gives `signal_number` its default action, raises it inside a hold, tells
// the parent it is still there, and releases the hold; returns how the child ended.
HeldEnd raise_inside_a_hold(int signal_number) {
  HeldEnd end;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    return end;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // A group of its own whose parent is outside it is never orphaned, so a stop signal stops
    // the child even when the tests run in an orphaned group (the kernel drops it there).
    ::setpgid(0, 0);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::close(pipe_fds[0]);
    std::signal(signal_number, SIG_DFL);
    const SignalHold hold = hold_signals();
    std::raise(signal_number);
    (void)!::write(pipe_fds[1], "y", 1);
    release_signals(hold);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  char byte = 0;
  end.survived_the_raise = ::read(pipe_fds[0], &byte, 1) == 1;
  ::close(pipe_fds[0]);
  ::waitpid(child, &end.status, WUNTRACED);
  if (WIFSTOPPED(end.status)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  return end;
}

TEST(SignalHold, SignalsThatEndOrStopTheRunWaitForTheRelease) {
  const struct {
    const char* name;
    int signal_number;
    bool held;
    bool stops;
  } cases[] = {
      // (SEGV, BUS and FPE are left out: the sanitizers take those over.)
      {"INT", SIGINT, true, false},
      {"TERM", SIGTERM, true, false},
      {"HUP", SIGHUP, true, false},
      {"QUIT", SIGQUIT, true, false},
      {"PIPE", SIGPIPE, true, false},
      {"ALRM", SIGALRM, true, false},
      {"USR1", SIGUSR1, true, false},
      {"USR2", SIGUSR2, true, false},
      {"VTALRM", SIGVTALRM, true, false},
      {"PROF", SIGPROF, true, false},
      {"XCPU", SIGXCPU, true, false},
      {"IO", SIGIO, true, false},
      {"RTMIN", SIGRTMIN, true, false},
      {"RTMAX", SIGRTMAX, true, false},
      {"TSTP", SIGTSTP, true, true},
      {"TTIN", SIGTTIN, true, true},
      {"TTOU", SIGTTOU, true, true},
      {"ABRT (a crash)", SIGABRT, false, false},
      {"ILL (a crash)", SIGILL, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HeldEnd end = raise_inside_a_hold(c.signal_number);
    EXPECT_EQ(end.survived_the_raise, c.held);
    if (c.stops) {
      EXPECT_TRUE(WIFSTOPPED(end.status) && WSTOPSIG(end.status) == c.signal_number);
    } else {
      EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == c.signal_number);
    }
  }
}

TEST(SignalHold, ReleasePutsBackTheMaskFromBefore) {
  sigset_t before;
  sigemptyset(&before);
  sigaddset(&before, SIGUSR2);
  sigset_t saved;
  ASSERT_EQ(sigprocmask(SIG_SETMASK, &before, &saved), 0);
  const SignalHold hold = hold_signals();
  sigset_t during;
  sigprocmask(SIG_SETMASK, nullptr, &during);
  release_signals(hold);
  sigset_t after;
  sigprocmask(SIG_SETMASK, &saved, &after);
  EXPECT_EQ(sigismember(&during, SIGUSR1), 1);
  EXPECT_EQ(sigismember(&during, SIGSEGV), 0);
  EXPECT_EQ(sigismember(&after, SIGUSR1), 0);
  EXPECT_EQ(sigismember(&after, SIGUSR2), 1);
}

} // namespace
} // namespace ptm
