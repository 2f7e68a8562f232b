// The tmux harness itself, on a small shell command: keys in, screen and attributes out,
// exit status and standard output read back.
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ptm::e2e {
namespace {

// The shell script the harness test runs: draws on the pane, echoes one typed line to its
// standard output and ends with status 4.
constexpr const char* echo_script =
    "printf 'plain \\033[7mREV\\033[0m \\033[1mBOLD\\033[0m \\342\\206\\250\\n' >/dev/tty; "
    "read line; echo \"got:$line\"; echo oops >&2; exit 4";

TEST(TmuxSessionTest, KeysScreenStatusAndOutputsRoundTrip) {
  TmuxSession s;
  ASSERT_TRUE(start_session(s, "/", echo_script));
  std::string screen;
  ASSERT_TRUE(wait_for_text(s, "BOLD", default_deadline_ms, &screen)) << screen;
  const std::string row = screen_row(screen, 1);
  EXPECT_EQ(row_cells(row, 1, 5), "plain");
  // The row holds plain in columns 1 to 5, REV in 7 to 9, BOLD in 11 to 14 and the arrow in 16.
  // The arrow is three UTF-8 bytes but one code point, so it counts as one cell.
  EXPECT_EQ(row_cells(row, 16, 1), "\u21a8");
  EXPECT_EQ(attribute_row(capture_with_escapes(s), 1).substr(0, 16), "......RRR.BBBB..");
  // The script is blocked in its read until Enter arrives, so the captures above cannot race with
  // its exit.
  ASSERT_TRUE(send_text(s, "a b"));
  ASSERT_TRUE(send_keys(s, {"Enter"}));
  int status = -1;
  ASSERT_TRUE(wait_exit(s, status));
  EXPECT_EQ(status, 4);
  EXPECT_EQ(read_stdout(s), "got:a b\n");
  EXPECT_EQ(read_stderr(s), "oops\n");
}

TEST(TmuxSessionTest, CursorPositionAndVisibility) {
  TmuxSession s;
  ASSERT_TRUE(start_session(s, "/", "printf '\\033[3;7Hx\\033[?25l' >/dev/tty; sleep 5"));
  PaneCursor cursor;
  // The condition ignores the capture and asks for the cursor on each poll. The script hides the
  // cursor last, so once it is hidden its position is final: x drawn at column 7 leaves it at 8.
  ASSERT_TRUE(
      wait_until(s, [&](const std::string&) { return read_cursor(s, cursor) && !cursor.visible; }));
  EXPECT_EQ(cursor.column, 8);
  EXPECT_EQ(cursor.row, 3);
}

TEST(TmuxSessionTest, PaneIsEightyByTwentyFiveAndResizes) {
  TmuxSession s;
  ASSERT_TRUE(start_session(s, "/", "stty size >/dev/tty; read line; stty size"));
  // Seeing the first size before resizing proves it was measured at the starting dimensions; the
  // read then holds back the second stty until Enter.
  ASSERT_TRUE(wait_for_text(s, "25 80"));
  ASSERT_TRUE(resize(s, 60, 20));
  ASSERT_TRUE(send_keys(s, {"Enter"}));
  int status = -1;
  ASSERT_TRUE(wait_exit(s, status));
  // stty prints rows before columns, the reverse of resize's arguments.
  EXPECT_EQ(read_stdout(s), "20 60\n");
}

TEST(TmuxSessionTest, EnvironmentReachesTheCommandAndKillEndsTheServer) {
  TmuxSession s;
  SessionOptions options;
  options.environment = {"PTM_PROBE=seen"};
  ASSERT_TRUE(start_session(s, "/", "echo \"$PTM_PROBE $LC_ALL\"", options));
  int status = -1;
  ASSERT_TRUE(wait_exit(s, status));
  EXPECT_EQ(read_stdout(s), "seen C.UTF-8\n");
  // kill_session may modify the session, so the name is copied first for asking tmux itself below.
  const std::string server = s.server;
  kill_session(s);
  EXPECT_FALSE(s.running);
  EXPECT_NE(std::system(("tmux -L " + server + " has-session 2>/dev/null").c_str()), 0);
}

TEST(TmuxSessionTest, SettledScreenAndShellQuoting) {
  TmuxSession s;
  ASSERT_TRUE(
      start_session(s, "/", "printf %s " + shell_quote("it's here") + " >/dev/tty; sleep 5"));
  ASSERT_TRUE(wait_for_text(s, "it's here"));
  std::string screen;
  ASSERT_TRUE(wait_settled(s, screen));
  EXPECT_EQ(row_cells(screen_row(screen, 1), 1, 9), "it's here");
  // One past the pane's 25 rows.
  EXPECT_EQ(screen_row(screen, 26), "");
}

} // namespace
} // namespace ptm::e2e
