// Driving the real program in tmux for end-to-end tests: a private tmux server per session
// (no user configuration, an 80x25 pane, TERM as tmux sets it), keys sent by tmux key names,
// as literal text or as raw bytes, the pane captured as text or with its attributes, waits on
// conditions with deadlines, and the command's exit status, standard output and standard error
// read from files the session keeps in a directory of its own.
//
//   TmuxSession s;
//   ASSERT_TRUE(start_session(s, dir, shell_quote(PTMINSTL_BINARY)));
//   ASSERT_TRUE(wait_for_text(s, "RUN TIME DEFAULTS"));
//   send_keys(s, {"F10"});
//   int status = -1;
//   ASSERT_TRUE(wait_exit(s, status));
//   EXPECT_EQ(read_stdout(s), "PTM.EXE updated.\r\n");
//
// The server is killed and the session's directory removed by kill_session or, at the
// latest, when the TmuxSession goes out of scope (so also when an assertion fails).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace ptm::e2e {

// How long the waits give a condition by default, in milliseconds.
constexpr int default_deadline_ms = 5000;

struct TmuxSession {
  TmuxSession() = default;
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string server;      // the private server's socket name (tmux -L)
  std::string control_dir; // holds stdout, stderr and status of the command
  bool running = false;    // the server was started and not yet killed
};

struct SessionOptions {
  int columns = 80;
  int rows = 25;
  // NAME=VALUE pairs for the command, after LC_ALL=C.UTF-8 (a later pair wins).
  std::vector<std::string> environment;
};

// Returns `text` quoted for the shell (single quotes), for paths inside a command.
std::string shell_quote(const std::string& text);

// Starts a private server with one pane running the shell command `command` in `directory`,
// its standard output and standard error redirected to the session's files and its exit
// status written when it ends; returns false when tmux could not be started.
bool start_session(TmuxSession& session, const std::string& directory, const std::string& command,
                   const SessionOptions& options = {});

// Sends tmux key names ("F10", "Enter", "Escape", "C-c", "M-0", "Up", "a"); true when sent.
bool send_keys(const TmuxSession& session, std::initializer_list<std::string> key_names);
// Sends `text` literally, character by character; true when sent.
bool send_text(const TmuxSession& session, const std::string& text);
// Sends `bytes` as they are, not as tmux would send the keys they name (a key's sequence as
// another terminal sends it); true when sent.
bool send_bytes(const TmuxSession& session, const std::string& bytes);
// Resizes the pane's window to `columns` x `rows`; true when tmux accepted it.
bool resize(const TmuxSession& session, int columns, int rows);

// Sends `signal_number` to the command's process group (the shell around the command only
// notes SIGINT, SIGQUIT, SIGTERM and SIGHUP, so it still reports how the command ended).
bool send_signal(const TmuxSession& session, int signal_number);

// The visible pane as UTF-8 text, one line per row, each ending in '\n', trailing blanks kept.
std::string capture(const TmuxSession& session);
// The visible pane with its attributes as SGR escape sequences (capture-pane -e).
std::string capture_with_escapes(const TmuxSession& session);

struct PaneCursor {
  bool visible = false;
  int column = 0; // counted from 1
  int row = 0;    // counted from 1
};
// Reads where the pane's cursor is and whether it shows; false when tmux does not tell.
bool read_cursor(const TmuxSession& session, PaneCursor& cursor);
// Reads whether the pane shows the alternate screen (also after the command has ended); false
// when tmux does not tell.
bool read_alternate_screen(const TmuxSession& session, bool& on);

// Row `row` (counted from 1) of a capture, without its '\n'; empty past the last row.
std::string screen_row(const std::string& screen, int row);
// The text of `count` cells of a row from `column` (counted from 1); cells are code points,
// and cells past the end of the row (tmux leaves out trailing blanks) are blanks.
std::string row_cells(const std::string& row_text, int column, int count);
// Row `row` of a capture_with_escapes as one letter per cell: '.' normal, 'R' reverse,
// 'B' bold, 'X' reverse and bold.
std::string attribute_row(const std::string& escaped_screen, int row);

// Captures until `condition` holds for the capture or `deadline_ms` has passed; returns
// whether it held, with the last capture in `last` when given.
bool wait_until(const TmuxSession& session,
                const std::function<bool(const std::string&)>& condition,
                int deadline_ms = default_deadline_ms, std::string* last = nullptr);
// Waits until the pane shows `text` somewhere; true when it did before the deadline.
bool wait_for_text(const TmuxSession& session, const std::string& text,
                   int deadline_ms = default_deadline_ms, std::string* last = nullptr);
// Waits until two captures 75 ms apart agree; returns whether they did, the screen in `screen`.
bool wait_settled(const TmuxSession& session, std::string& screen,
                  int deadline_ms = default_deadline_ms);
// Waits for the command to end; true with its exit status in `status` when it did in time.
bool wait_exit(const TmuxSession& session, int& status, int deadline_ms = default_deadline_ms);

// Everything the command wrote to its standard output (read after wait_exit).
std::string read_stdout(const TmuxSession& session);
// Everything the command wrote to its standard error.
std::string read_stderr(const TmuxSession& session);

// Kills the server, waits until the command's processes have gone (so the next session can
// take the same files), and removes the session's files; harmless when already done.
void kill_session(TmuxSession& session);

} // namespace ptm::e2e
