// Pseudo-terminal children for the terminal backend's tests.
#include "pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace ptm::test {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps a crashing child from leaving a core file behind.
void no_core_files() {
  struct rlimit none {};
  ::setrlimit(RLIMIT_CORE, &none);
}

// Reads what the child has sent within `wait_ms`; returns false when the terminal has closed.
bool read_some(PtyChild& child, int wait_ms) {
  struct pollfd p {};
  p.fd = child.master;
  p.events = POLLIN;
  if (::poll(&p, 1, wait_ms) <= 0) {
    return true;
  }
  char buffer[4096];
  const ssize_t n = ::read(child.master, buffer, sizeof buffer);
  if (n <= 0) {
    return false;
  }
  child.output.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// Returns the milliseconds left until `deadline`, at least 0.
int left_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Sets up the child's side: a new session with the pty as controlling terminal and `term`.
void become_terminal_session(const PtyChild& child, const char* term) {
  ::close(child.master);
  ::setsid();
  if (::ioctl(child.slave, TIOCSCTTY, 0) != 0) {
    ::_exit(126);
  }
  ::setenv("TERM", term, 1);
  ::unsetenv("ESCDELAY");
  no_core_files();
}

// Writes `text` to the terminal `fd`.
void write_text(int fd, std::string_view text) {
  if (::write(fd, text.data(), text.size()) < 0) {
    return;
  }
}

// The job-control shell: runs `body` as the foreground job, reports and continues its stops,
// and returns how it ended.
int run_job(const PtyChild& child, int (*body)()) {
  int go[2];
  if (::pipe(go) != 0) {
    return 125;
  }
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    char byte = 0;
    if (::read(go[0], &byte, 1) != 1) { // wait until the job is in the foreground
      ::_exit(124);
    }
    ::_exit(body());
  }
  ::setpgid(job, job);
  ::tcsetpgrp(child.slave, job);
  write_text(go[1], "g");
  for (;;) {
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) != job) {
      return 123;
    }
    if (WIFEXITED(status)) {
      return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
      return 128 + WTERMSIG(status);
    }
    struct termios now {};
    ::tcgetattr(child.slave, &now);
    const bool user_modes =
        (now.c_lflag & (ICANON | ECHO)) == (child.start.c_lflag & (ICANON | ECHO));
    write_text(child.slave, user_modes ? "<stopped:modes ok>" : "<stopped:modes changed>");
    ::kill(-job, SIGCONT);
  }
}

// Opens an 80x25 pseudo-terminal, notes its modes and forks; the child returns with pid 0 as
// the leader of a new session on it. False when no terminal or no child could be had.
bool fork_on_pty(PtyChild& child, const char* term) {
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&child.master, &child.slave, nullptr, nullptr, &size) != 0) {
    return false;
  }
  ::tcgetattr(child.slave, &child.start);
  child.pid = ::fork();
  if (child.pid == 0) {
    become_terminal_session(child, term);
  }
  return child.pid >= 0;
}

} // namespace

bool spawn_job_on_pty(PtyChild& child, const char* term, int (*body)()) {
  if (!fork_on_pty(child, term)) {
    return false;
  }
  if (child.pid == 0) {
    ::signal(SIGTTOU, SIG_IGN);
    ::_exit(run_job(child, body));
  }
  return true;
}

bool spawn_on_pty(PtyChild& child, const char* term, int (*body)()) {
  if (!fork_on_pty(child, term)) {
    return false;
  }
  if (child.pid == 0) {
    ::_exit(body());
  }
  return true;
}

bool spawn_without_terminal(PtyChild& child, int (*body)()) {
  child.pid = ::fork();
  if (child.pid == 0) {
    ::setsid();
    ::_exit(body());
  }
  return child.pid > 0;
}

bool read_until(PtyChild& child, std::string_view needle, std::size_t from, int deadline_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  for (;;) {
    if (child.output.size() >= from && child.output.find(needle, from) != std::string::npos) {
      return true;
    }
    if (left_ms(deadline) == 0 ||
        !read_some(child, left_ms(deadline) < 50 ? left_ms(deadline) : 50)) {
      return false;
    }
  }
}

bool wait_stopped(PtyChild& child, int deadline_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  for (;;) {
    read_some(child, 20);
    int status = 0;
    if (::waitpid(child.pid, &status, WNOHANG | WUNTRACED) == child.pid) {
      return WIFSTOPPED(status);
    }
    if (left_ms(deadline) == 0) {
      return false;
    }
  }
}

void type_keys(PtyChild& child, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(child.master, bytes.data(), bytes.size());
    if (n <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool finish(PtyChild& child, int deadline_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  for (;;) {
    if (child.master >= 0) {
      read_some(child, 20);
    }
    const pid_t done = ::waitpid(child.pid, &child.wait_status, WNOHANG);
    if (done == child.pid) {
      while (child.master >= 0 && read_some(child, 20) && left_ms(deadline) > 0) {
        struct pollfd p {};
        p.fd = child.master;
        p.events = POLLIN;
        if (::poll(&p, 1, 0) <= 0) {
          break;
        }
      }
      return true;
    }
    if (left_ms(deadline) == 0) {
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, &child.wait_status, 0);
      return false;
    }
  }
}

struct termios terminal_modes(const PtyChild& child) {
  struct termios modes {};
  ::tcgetattr(child.slave, &modes);
  return modes;
}

void close_pty(PtyChild& child) {
  if (child.master >= 0) {
    ::close(child.master);
  }
  if (child.slave >= 0) {
    ::close(child.slave);
  }
  child.master = -1;
  child.slave = -1;
}

} // namespace ptm::test
