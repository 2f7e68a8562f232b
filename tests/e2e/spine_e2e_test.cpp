// The real program in tmux on a sample directory: the main menu as a user sees it, the ways
// out (F10, F9, Alt+0, Ctrl+C), a terminal too small for the screen, and a run with no
// terminal at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "demo_directory.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

constexpr const char* menu_shown = "F10: SAVE CONFIGURATION";

class SpineEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(make_demo_directory(dir.path));
    exe_before = sample::read_file(dir.file("PTM.EXE"));
    ASSERT_FALSE(exe_before.empty());
  }

  // Starts the installer (with TERM set to `term` unless it is empty) and waits until the
  // main menu stands still; returns that screen.
  std::string start_at_menu(const std::string& term = "") {
    std::string screen;
    const std::string command =
        (term.empty() ? "" : "TERM=" + term + " ") + shell_quote(PTMINSTL_BINARY);
    EXPECT_TRUE(start_session(session, dir.path, command));
    EXPECT_TRUE(wait_for_text(session, menu_shown, default_deadline_ms, &screen)) << screen;
    EXPECT_TRUE(wait_settled(session, screen));
    return screen;
  }

  // Waits for the end of the run and returns its exit status (-1 when it did not end).
  int exit_status() {
    int status = -1;
    EXPECT_TRUE(wait_exit(session, status)) << capture(session);
    return status;
  }

  // Tells whether PTM.EXE still holds exactly the bytes it had before the run.
  bool exe_unchanged() { return sample::read_file(dir.file("PTM.EXE")) == exe_before; }

  test::TempDir dir;
  sample::Bytes exe_before;
  TmuxSession session;
};

TEST_F(SpineEndToEnd, MainMenuAsAUserSeesIt) {
  const std::string screen = start_at_menu();
  const std::string title = screen_row(screen, 1);
  EXPECT_EQ(row_cells(title, 1, 34), "   Pictorium installer version 1.1") << screen;
  EXPECT_EQ(row_cells(title, 60, 18), "RUN TIME DEFAULTS ") << screen;
  EXPECT_EQ(row_cells(screen_row(screen, 10), 4, 23), " F1: RUN TIME DEFAULTS ") << screen;
  EXPECT_EQ(row_cells(screen_row(screen, 13), 4, 23), " F9: ABORT             ") << screen;
  EXPECT_EQ(row_cells(screen_row(screen, 14), 4, 23), "F10: SAVE CONFIGURATION") << screen;
  const std::string status_line = screen_row(screen, 25);
  EXPECT_NE(status_line.find("\u21a8"), std::string::npos) << status_line;
  EXPECT_NE(status_line.find("\u25c4\u2500\u2518"), std::string::npos) << status_line;

  const std::string escaped = capture_with_escapes(session);
  EXPECT_EQ(attribute_row(escaped, 1), std::string(80, 'R'));
  EXPECT_EQ(attribute_row(escaped, 25), std::string(80, 'R'));
  for (int row : {10, 13, 14}) {
    const std::string attrs = attribute_row(escaped, row);
    EXPECT_EQ(attrs.substr(0, 8), "...BBBBB") << "row " << row;
    EXPECT_EQ(attrs.substr(8, 18), std::string(18, '.')) << "row " << row;
  }
  EXPECT_EQ(attribute_row(escaped, 5), std::string(80, '.'));

  PaneCursor cursor;
  ASSERT_TRUE(read_cursor(session, cursor));
  EXPECT_FALSE(cursor.visible); // the main menu hides it
}

struct ExitCase {
  const char* name;
  const char* key;
  int status;
  const char* output;
};

constexpr ExitCase exit_cases[] = {
    {"F10 saves", "F10", 0, "PTM.EXE updated.\r\n"},
    {"Alt+0 saves as F10", "M-0", 0, "PTM.EXE updated.\r\n"},
    {"F9 aborts", "F9", 1, "Aborted\r\n"},
    {"Alt+9 aborts as F9", "M-9", 1, "Aborted\r\n"},
    {"Ctrl+C aborts with 128 + SIGINT", "C-c", 130, "Aborted\r\n"},
};

// Every way out of the main menu: its status, its one closing message and nothing else on
// standard output (no escape sequence of the terminal), nothing on standard error, and the
// block as it was (nothing was changed before saving).
TEST_F(SpineEndToEnd, EveryWayOutEndsWithItsMessageAndStatus) {
  for (const ExitCase& c : exit_cases) {
    SCOPED_TRACE(c.name);
    start_at_menu();
    ASSERT_TRUE(send_keys(session, {c.key}));
    EXPECT_EQ(exit_status(), c.status);
    EXPECT_EQ(read_stdout(session), c.output);
    EXPECT_EQ(read_stderr(session), "");
    EXPECT_TRUE(exe_unchanged());
    kill_session(session);
  }
}

struct SignalCase {
  const char* name;
  int signal_number;
};

constexpr SignalCase signal_cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

TEST_F(SpineEndToEnd, TerminatingSignalsAbortWith128PlusTheSignal) {
  for (const SignalCase& c : signal_cases) {
    SCOPED_TRACE(c.name);
    start_at_menu();
    ASSERT_TRUE(send_signal(session, c.signal_number));
    EXPECT_EQ(exit_status(), 128 + c.signal_number);
    EXPECT_EQ(read_stdout(session), "Aborted\r\n");
    EXPECT_TRUE(exe_unchanged());
    kill_session(session);
  }
}

// With a terminal type that has a cursor-style capability the menu looks the same, and the
// run still ends with nothing but its closing message on standard output.
TEST_F(SpineEndToEnd, TerminalWithCursorStylesShowsTheSameMenu) {
  const std::string plain = start_at_menu();
  kill_session(session);
  EXPECT_EQ(start_at_menu("tmux-256color"), plain);
  ASSERT_TRUE(send_keys(session, {"F10"}));
  EXPECT_EQ(exit_status(), 0);
  EXPECT_EQ(read_stdout(session), "PTM.EXE updated.\r\n");
}

// Under vt100, whose entry gives F5 to F10 the keypad's sequences, tmux still sends the VT220
// ones for F9 and F10 (ESC [ 20 ~, ESC [ 21 ~): both must work on RUN TIME DEFAULTS and at
// the main menu.
TEST_F(SpineEndToEnd, F9AndF10WorkUnderATerminalTypeWhoseEntryLacksThem) {
  for (const ExitCase& c : {exit_cases[0], exit_cases[2]}) {
    SCOPED_TRACE(c.name);
    start_at_menu("vt100");
    for (const char* back : {"F9", "F10"}) {
      ASSERT_TRUE(send_keys(session, {"F1"}));
      std::string screen;
      ASSERT_TRUE(wait_for_text(session, "Page delay (seconds):", default_deadline_ms, &screen))
          << screen;
      ASSERT_TRUE(send_keys(session, {back}));
      const auto at_menu = [](const std::string& s) {
        return s.find("Page delay") == std::string::npos && s.find(menu_shown) != std::string::npos;
      };
      ASSERT_TRUE(wait_until(session, at_menu, default_deadline_ms, &screen)) << back << "\n"
                                                                              << screen;
    }
    ASSERT_TRUE(send_keys(session, {c.key}));
    EXPECT_EQ(exit_status(), c.status);
    EXPECT_EQ(read_stdout(session), c.output);
    kill_session(session);
  }
}

// Returns whether the pane's cursor shows at `column`, `row` before the deadline.
bool cursor_shows_at(const TmuxSession& session, int column, int row) {
  PaneCursor cursor;
  return wait_until(session, [&](const std::string&) {
    return read_cursor(session, cursor) && cursor.visible && cursor.column == column &&
           cursor.row == row;
  });
}

// The cursor leaves the menu hidden and must show again in both shapes when a value is
// edited, with the shape set through the cursor style and through the visibility levels.
TEST_F(SpineEndToEnd, EditingShowsTheCursorInBothShapes) {
  for (const char* term : {"screen", "tmux-256color"}) {
    SCOPED_TRACE(term);
    start_at_menu(term);
    ASSERT_TRUE(send_keys(session, {"F1"}));
    ASSERT_TRUE(wait_for_text(session, "Page delay (seconds):"));
    ASSERT_TRUE(send_keys(session, {"Down", "Down", "Enter"}));
    const std::string page_delay = "Page delay (seconds): ";
    std::string screen;
    ASSERT_TRUE(wait_until(
        session,
        [&](const std::string& s) { return screen_row(s, 4).find("5_") != std::string::npos; },
        default_deadline_ms, &screen))
        << screen;
    const int field =
        static_cast<int>(screen_row(screen, 4).find(page_delay) + page_delay.size()) + 1;
    EXPECT_TRUE(cursor_shows_at(session, field + 1, 4));
    ASSERT_TRUE(send_keys(session, {"IC"}));
    EXPECT_TRUE(cursor_shows_at(session, field + 1, 4));
    ASSERT_TRUE(send_keys(session, {"IC"}));
    EXPECT_TRUE(cursor_shows_at(session, field + 1, 4));
    ASSERT_TRUE(send_keys(session, {"Enter", "F9", "F9"}));
    EXPECT_EQ(exit_status(), 1);
    kill_session(session);
  }
}

TEST_F(SpineEndToEnd, TooSmallTerminalShowsOnlyTheNoticeAndIgnoresKeys) {
  const std::string menu = start_at_menu();
  ASSERT_TRUE(resize(session, 60, 20));
  std::string screen;
  ASSERT_TRUE(wait_for_text(session, "ptminstl needs a terminal of 80x24; this one is 60x20.",
                            default_deadline_ms, &screen))
      << screen;
  EXPECT_EQ(row_cells(screen_row(screen, 2), 1, 40), "Make it larger, or press Ctrl+C to quit.")
      << screen;
  EXPECT_EQ(screen.find("RUN TIME DEFAULTS"), std::string::npos) << screen;

  ASSERT_TRUE(send_keys(session, {"F10"})); // ignored while the notice shows
  ASSERT_TRUE(wait_settled(session, screen));
  int status = -1;
  EXPECT_FALSE(wait_exit(session, status, 300));

  ASSERT_TRUE(resize(session, 80, 25));
  ASSERT_TRUE(wait_for_text(session, menu_shown, default_deadline_ms, &screen)) << screen;
  ASSERT_TRUE(wait_settled(session, screen));
  EXPECT_EQ(screen, menu);

  ASSERT_TRUE(send_keys(session, {"F9"}));
  EXPECT_EQ(exit_status(), 1);
  EXPECT_EQ(read_stdout(session), "Aborted\r\n");
}

TEST_F(SpineEndToEnd, StartedTooSmallItShowsTheNoticeFirst) {
  SessionOptions options;
  options.columns = 70;
  options.rows = 25;
  std::string screen;
  ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY), options));
  ASSERT_TRUE(wait_for_text(session, "this one is 70x25", default_deadline_ms, &screen)) << screen;
  ASSERT_TRUE(resize(session, 80, 25));
  ASSERT_TRUE(wait_for_text(session, menu_shown, default_deadline_ms, &screen)) << screen;
  ASSERT_TRUE(send_keys(session, {"F10"}));
  EXPECT_EQ(exit_status(), 0);
  EXPECT_EQ(read_stdout(session), "PTM.EXE updated.\r\n");
}

// Runs the installer in `directory` in a new session with no controlling terminal and
// standard input from /dev/null, with standard error closed unless `with_stderr`; returns its
// exit status, its outputs in `out` and `err`.
int run_without_terminal(const std::string& directory, std::string& out, std::string& err,
                         bool with_stderr = true) {
  const std::string out_path = directory + "/run.out";
  const std::string err_path = directory + "/run.err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int in_fd = ::open("/dev/null", O_RDONLY);
    const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::chdir(directory.c_str()) != 0) {
      ::_exit(120);
    }
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    if (!with_stderr) {
      ::close(2);
    }
    ::execl(PTMINSTL_BINARY, PTMINSTL_BINARY, static_cast<char*>(nullptr));
    ::_exit(121);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
    return -1;
  }
  const sample::Bytes out_bytes = sample::read_file(out_path);
  const sample::Bytes err_bytes = sample::read_file(err_path);
  out.assign(out_bytes.begin(), out_bytes.end());
  err.assign(err_bytes.begin(), err_bytes.end());
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Without a terminal it says why on standard error and writes nothing; with standard error
// closed the refusal has nowhere to go, and must not go into a file the program opened in its
// place.
TEST_F(SpineEndToEnd, WithNoTerminalItSaysWhyOnStandardErrorIfThereIsOneAndWritesNothing) {
  const struct {
    const char* what;
    bool with_stderr;
    const char* err;
  } cases[] = {
      {"standard error open", true,
       "ptminstl: cannot open the terminal /dev/tty: No such device or address\n"},
      {"standard error closed", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    std::string err;
    EXPECT_EQ(run_without_terminal(dir.path, out, err, c.with_stderr), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, c.err);
    EXPECT_TRUE(exe_unchanged());
  }
}

// Started with standard output closed, the closing message of a save or an abort goes
// nowhere: it must not land in PTM.EXE, which would otherwise have taken its number.
TEST_F(SpineEndToEnd, WithStandardOutputClosedTheClosingMessageStaysOutOfPtmExe) {
  for (const ExitCase& c : {exit_cases[0], exit_cases[2]}) {
    SCOPED_TRACE(c.name);
    std::string screen;
    ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY) + " >&-"));
    ASSERT_TRUE(wait_for_text(session, menu_shown, default_deadline_ms, &screen)) << screen;
    ASSERT_TRUE(wait_settled(session, screen));
    ASSERT_TRUE(send_keys(session, {c.key}));
    EXPECT_EQ(exit_status(), c.status);
    EXPECT_EQ(read_stdout(session), "");
    EXPECT_TRUE(exe_unchanged());
    kill_session(session);
  }
}

} // namespace
} // namespace ptm::e2e
