// The console operations on the screen model: positions, wrapping, clearing, the cursor and
// the routing of the console's standard output; and that standard output on the process's own
// descriptor 1, where a write that a signal interrupts goes on, so the closing message arrives
// whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "console/headless.h"
#include "platform/signals.h"
#include "support/screen_text.h"
#include "support/stdout_capture.h"

namespace ptm {
namespace {

class ScreenModelTest : public ::testing::Test {
protected:
  void SetUp() override { start_headless({}); }
  void TearDown() override {
    stop_headless();
    test::stop_capturing_stdout();
  }
  const ScreenModel& m = screen_model();
};

TEST_F(ScreenModelTest, TextReachingColumn80ContinuesOnTheNextRow) {
  go_to(78, 3);
  EXPECT_EQ(console_write("abcde"), 5);
  EXPECT_EQ(test::cells_text(78, 3, 3), "abc");
  EXPECT_EQ(test::cells_text(1, 4, 2), "de");
  EXPECT_EQ(m.column, 2);
  EXPECT_EQ(m.row, 3);
}

TEST_F(ScreenModelTest, OutputPastTheLastCellIsDropped) {
  go_to(79, 25);
  console_write("xyz");
  EXPECT_EQ(test::cells_text(79, 25, 2), "xy");
  EXPECT_EQ(test::cells_text(1, 1, 1), " "); // nothing scrolled or wrapped to the top
  put_char('q');
  clear_to_eol(); // off the screen: nothing to clear, nothing overwritten
  EXPECT_EQ(test::cells_text(79, 25, 2), "xy");
}

struct ClippedCase {
  const char* what;
  int length;                // of the text
  int column, row, last_row; // where it starts, and the last row it may reach
  int written;
  int end_column, end_row; // the cursor afterwards, counted from 1
};

constexpr ClippedCase clipped_cases[] = {
    {"fits in the row", 10, 70, 3, 3, 10, 80, 3},
    {"cut at column 80", 100, 32, 3, 3, 49, 1, 4},
    {"on into the rows allowed", 100, 32, 22, 24, 100, 52, 23},
    {"cut at column 80 of the last row allowed", 300, 32, 22, 24, 209, 1, 25},
    {"nothing below the row before", 100, 10, 5, 4, 0, 10, 5},
    {"no further than the last screen row", 100, 1, 25, 30, 80, 1, 26},
};

TEST_F(ScreenModelTest, ClippedTextStopsAtColumn80OfItsLastRow) {
  for (const ClippedCase& c : clipped_cases) {
    SCOPED_TRACE(c.what);
    reset_screen_model();
    const std::string text(static_cast<std::size_t>(c.length), 'v');
    go_to(c.column, c.row);
    EXPECT_EQ(console_write_clipped(text, c.last_row), c.written);
    int cells = 0;
    for (int row = 1; row <= screen_rows; ++row) {
      const std::string line = test::row_text(row);
      cells += static_cast<int>(std::count(line.begin(), line.end(), 'v'));
    }
    EXPECT_EQ(cells, c.written);
    EXPECT_EQ(m.column + 1, c.end_column);
    EXPECT_EQ(m.row + 1, c.end_row);
  }
}

TEST_F(ScreenModelTest, OffScreenPositionsAreIgnored) {
  go_to(5, 6);
  for (auto [c, r] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-3, -3}}) {
    go_to(c, r);
    EXPECT_EQ(m.column, 4);
    EXPECT_EQ(m.row, 5);
  }
}

TEST_F(ScreenModelTest, ClearToEolBlanksFromTheCursorInTheCurrentAttribute) {
  go_to(1, 2);
  console_write(std::string(80, 'x'));
  set_attribute(attr_inverse);
  go_to(11, 2);
  clear_to_eol();
  EXPECT_EQ(test::row_text(2), std::string(10, 'x') + std::string(70, ' '));
  EXPECT_EQ(test::attr_at(10, 2), attr_normal);
  EXPECT_EQ(test::attr_at(11, 2), attr_inverse);
  EXPECT_EQ(test::attr_at(80, 2), attr_inverse);
  EXPECT_EQ(m.column, 10);
}

TEST_F(ScreenModelTest, ClearScreenUsesTheCurrentAttributeAndHomesTheCursor) {
  set_attribute(attr_inverse);
  go_to(40, 12);
  clear_screen();
  EXPECT_EQ(test::attr_at(1, 1), attr_inverse);
  EXPECT_EQ(test::attr_at(80, 25), attr_inverse);
  EXPECT_EQ(m.column, 0);
  EXPECT_EQ(m.row, 0);
}

TEST_F(ScreenModelTest, BackspaceMovesLeftWithoutErasingAndStopsAtColumn1) {
  go_to(1, 5);
  put_char('a');
  put_char('b');
  put_char(8);
  EXPECT_EQ(m.column, 1);
  EXPECT_EQ(test::cells_text(1, 5, 2), "ab");
  put_char(8);
  put_char(8);
  put_char(8);
  EXPECT_EQ(m.column, 0);
  EXPECT_EQ(m.row, 4);
}

TEST_F(ScreenModelTest, PercentInUnformattedTextIsWrittenAsItStands) {
  go_to(1, 1);
  console_write("50% %s %d");
  EXPECT_EQ(test::cells_text(1, 1, 9), "50% %s %d");
}

TEST_F(ScreenModelTest, ControlBytesAreCellsLikeAnyOther) {
  go_to(1, 1);
  console_write("\x1b[2J\x07");
  EXPECT_EQ(test::cells_text(1, 1, 5), "\x1b[2J\x07");
  EXPECT_EQ(headless_stats().bells, 0);
}

TEST_F(ScreenModelTest, HiddenCursorComesBackWithTheNextPlacement) {
  hide_cursor();
  EXPECT_FALSE(m.cursor_visible);
  set_attribute(attr_bright);
  clear_to_eol();
  EXPECT_FALSE(m.cursor_visible);
  go_to(2, 2);
  EXPECT_TRUE(m.cursor_visible);
  hide_cursor();
  put_char('x');
  EXPECT_TRUE(m.cursor_visible);
}

TEST_F(ScreenModelTest, CursorShapes) {
  set_insert_cursor();
  EXPECT_EQ(m.cursor_shape, CursorShape::insert);
  set_normal_cursor();
  EXPECT_EQ(m.cursor_shape, CursorShape::normal);
}

TEST_F(ScreenModelTest, StdoutWhileHeldIsATeletypeOnTheGrid) {
  test::capture_stdout();
  go_to(10, 3);
  EXPECT_EQ(print_stdout("%s%c", "ab", '_'), 3);
  EXPECT_EQ(test::cells_text(10, 3, 3), "ab_");
  write_stdout("\b\bX\r\nY\a");
  EXPECT_EQ(test::cells_text(10, 3, 3), "aX_");
  EXPECT_EQ(test::cells_text(1, 4, 1), "Y");
  EXPECT_EQ(headless_stats().bells, 1);
  beep();
  EXPECT_EQ(headless_stats().bells, 2);
  EXPECT_EQ(test::captured_stdout(), "");
}

TEST_F(ScreenModelTest, StdoutWithoutTerminalCarriesOnlyGlyphs) {
  test::capture_stdout();
  stop_headless();
  write_stdout("ok\r\n\x1b[31m\x7f\x82\x01\a\b");
  beep();
  EXPECT_EQ(test::captured_stdout(), "ok\r\n\u2190[31m\u2302\u00e9\u263a\a\b");
}

TEST_F(ScreenModelTest, PresentingCountsForShowWait) {
  const int before = headless_stats().presents;
  present_screen();
  EXPECT_EQ(headless_stats().presents, before + 1);
}

// The console's standard output on descriptor 1 of a child process.
constexpr const char* message = "Aborted\r\n";

int notice_fd = -1; // the child's end of the pipe that tells the parent a signal was handled

// Tells the parent that the signal arrived; the interrupted write has returned by now.
extern "C" void on_window_change(int) {
  const char note = '!';
  (void)!::write(notice_fd, &note, 1);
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
