// The console's standard output on the process's own descriptor 1: a write that a signal
// interrupts goes on, so the closing message arrives whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "console/headless.h"
#include "platform/signals.h"

namespace ptm {
namespace {

constexpr const char* message = "Aborted\r\n";

int notice_fd = -1; // the child's end of the pipe that tells the parent a signal was handled

// Tells the parent that the signal arrived; the interrupted write has returned by now.
extern "C" void on_window_change(int) {
  const char note = '!';
  (void)::write(notice_fd, &note, 1);
}

// Fills the pipe behind descriptor 1 to the last byte, so the next write has to wait.
void fill_stdout_pipe() {
  const int flags = ::fcntl(1, F_GETFL);
  ::fcntl(1, F_SETFL, flags | O_NONBLOCK);
  const std::string chunk(4096, 'x');
  for (std::size_t size : {chunk.size(), std::size_t{1}}) {
    while (::write(1, chunk.data(), size) > 0) {
    }
  }
  ::fcntl(1, F_SETFL, flags);
}

// The child: standard output on a full pipe, then the message written to standard output.
// With `terminating` it has the program's own handlers of SIGINT, SIGTERM and SIGHUP; else a
// handler without SA_RESTART for SIGWINCH (as a terminal library installs one) that tells the
// parent through `notice` when it ran.
[[noreturn]] void write_message_to_full_pipe(int out_fd, int notice, bool terminating) {
  ::dup2(out_fd, 1);
  if (terminating) {
    install_signal_handlers();
  } else {
    notice_fd = notice;
    struct sigaction action {};
    action.sa_handler = on_window_change;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGWINCH, &action, nullptr);
  }
  stop_headless();
  set_stdout_sink(nullptr);
  fill_stdout_pipe();
  write_stdout(message);
  ::_exit(0);
}

// Returns whether `pid` is waiting inside a write to its descriptor 1, as its system call
// entry in /proc tells. Where that entry cannot be read (ptrace rules), a child that sleeps
// is taken to: its write to the full pipe is the only call it can wait in.
bool waiting_in_stdout_write(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream syscall_entry(proc + "/syscall");
  long number = -1;
  std::string first_argument;
  if (syscall_entry >> number >> first_argument) {
    return number == SYS_write && first_argument == "0x1";
  }
  std::ifstream stat(proc + "/stat");
  std::string field;
  for (int k = 0; k < 3 && stat >> field; ++k) {
  }
  return field == "S"; // the third field is the state; the name before it holds no blank
}

// Waits until `pid` waits inside its write to descriptor 1; false at the deadline.
bool wait_for_blocked_write(pid_t pid) {
  for (int waited_ms = 0; waited_ms < 5000; waited_ms += 5) {
    if (waiting_in_stdout_write(pid)) {
      return true;
    }
    ::usleep(5000);
  }
  return false;
}

// Reads one byte from `fd` within the deadline; false when none came.
bool read_one_byte(int fd) {
  struct pollfd p {};
  p.fd = fd;
  p.events = POLLIN;
  char byte = 0;
  return ::poll(&p, 1, 5000) == 1 && ::read(fd, &byte, 1) == 1;
}

// Reads `fd` to its end; stops early at the deadline of a read that waits too long.
std::string read_to_end(int fd) {
  std::string all;
  char buffer[4096];
  for (;;) {
    struct pollfd p {};
    p.fd = fd;
    p.events = POLLIN;
    if (::poll(&p, 1, 5000) != 1) {
      return all;
    }
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      return all;
    }
    all.append(buffer, static_cast<std::size_t>(got));
  }
}

// A child writing the message into a full pipe, and the parent's ends of its two pipes.
struct WritingChild {
  pid_t pid = -1;
  int out = -1;    // what the child wrote to standard output
  int notice = -1; // a byte for every window-change signal the child handled
};

// Starts the child (see write_message_to_full_pipe) and waits until its write waits for room;
// false when it cannot be started or never waits.
bool start_writing_child(WritingChild& child, bool terminating) {
  int out[2];
  int notice[2];
  if (::pipe(out) != 0 || ::pipe(notice) != 0) {
    return false;
  }
  child.pid = ::fork();
  if (child.pid == 0) {
    ::close(out[0]);
    ::close(notice[0]);
    write_message_to_full_pipe(out[1], notice[1], terminating);
  }
  ::close(out[1]);
  ::close(notice[1]);
  child.out = out[0];
  child.notice = notice[0];
  return child.pid > 0 && wait_for_blocked_write(child.pid);
}

// Waits for the child to end, killing it at the deadline; returns whether it ended by itself.
bool end_of(WritingChild& child) {
  int status = 0;
  for (int waited_ms = 0; waited_ms < 5000; waited_ms += 5) {
    if (::waitpid(child.pid, &status, WNOHANG) == child.pid) {
      return true;
    }
    ::usleep(5000);
  }
  ::kill(child.pid, SIGKILL);
  ::waitpid(child.pid, &status, 0);
  return false;
}

// Closes the parent's ends of the pipes.
void close_pipes(WritingChild& child) {
  ::close(child.out);
  ::close(child.notice);
}

// The part of `received` behind the bytes that filled the pipe.
std::string behind_the_filling(const std::string& received) {
  const std::size_t at = received.find_first_not_of('x');
  return at == std::string::npos ? std::string() : received.substr(at);
}

TEST(StdoutWriteTest, InterruptedWriteOfTheClosingMessageGoesOn) {
  WritingChild child;
  const bool waiting = start_writing_child(child, false);
  EXPECT_TRUE(waiting) << "the child never waited in its write";
  if (waiting) {
    ::kill(child.pid, SIGWINCH);
    // Only once the handler has run is the pipe drained: the write was cut short by then.
    EXPECT_TRUE(read_one_byte(child.notice));
  }
  const std::string received = read_to_end(child.out);
  EXPECT_TRUE(end_of(child));
  close_pipes(child);
  EXPECT_EQ(behind_the_filling(received), message);
}

// SIGTERM while the message waits for a reader that never reads: the run still ends.
TEST(StdoutWriteTest, TerminatingSignalEndsAWriteThatWaits) {
  WritingChild child;
  const bool waiting = start_writing_child(child, true);
  EXPECT_TRUE(waiting) << "the child never waited in its write";
  if (waiting) {
    ::kill(child.pid, SIGTERM);
  }
  EXPECT_TRUE(end_of(child)) << "the write went on waiting";
  const std::string received = read_to_end(child.out);
  close_pipes(child);
  EXPECT_EQ(behind_the_filling(received), "");
}

} // namespace
} // namespace ptm
