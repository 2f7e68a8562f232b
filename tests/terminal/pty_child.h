// A child process whose controlling terminal is a fresh pseudo-terminal, for the tests of the
// terminal backend: what the child sends to its terminal is collected, keys can be typed into
// it, and how it ended is read back.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>

namespace ptm::test {

struct PtyChild {
  pid_t pid = -1;
  int master = -1;
  int slave = -1;          // kept open, so the modes can be read after the child has gone
  struct termios start {}; // the modes the terminal had when the child started
  std::string output;      // everything the child sent to its terminal so far
  int wait_status = 0;     // as waitpid gives it, once finish() has returned true
};

// Starts `body` in a child with a new 80x25 pseudo-terminal as controlling terminal and TERM
// set to `term`; the child exits with body's result. False when no child could be started.
bool spawn_on_pty(PtyChild& child, const char* term, int (*body)());
// Like spawn_on_pty, but `body` runs as a job under a small job-control shell, so that Ctrl+Z
// can stop it: the shell reports each stop on the terminal as "<stopped:modes ok>" (or
// "<stopped:modes changed>" when the line modes are not the user's), then continues the job
// as `fg` would. The child ends as the job did (128 + the signal when a signal ended it).
bool spawn_job_on_pty(PtyChild& child, const char* term, int (*body)());
// Starts `body` in a child of a new session with no controlling terminal at all.
bool spawn_without_terminal(PtyChild& child, int (*body)());
// Reads the child's output until it holds `needle` after `from`; false at the deadline.
bool read_until(PtyChild& child, std::string_view needle, std::size_t from = 0,
                int deadline_ms = 5000);
// Reads the output until the child has stopped (as by Ctrl+Z); false at the deadline.
bool wait_stopped(PtyChild& child, int deadline_ms = 5000);
// Types `bytes` into the child's terminal.
void type_keys(PtyChild& child, std::string_view bytes);
// Reads the rest of the output and waits for the child to end (killing it at the deadline);
// true when it ended by itself.
bool finish(PtyChild& child, int deadline_ms = 5000);
// Returns the modes of the child's terminal now.
struct termios terminal_modes(const PtyChild& child);
// Closes the terminal's descriptors.
void close_pty(PtyChild& child);

} // namespace ptm::test
