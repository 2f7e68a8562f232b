// The terminal backend on a pseudo-terminal: taking and giving back the terminal, keys as
// terminals send them, signals cutting the wait short, Ctrl+Z, and a crash that still leaves
// the terminal usable. Each case runs in a child so the test process keeps no terminal state.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "platform/signals.h"
#include "pty_child.h"
#include "terminal/terminal.h"

namespace ptm {
namespace {

using test::PtyChild;

constexpr const char* smcup = "\x1b[?1049h";
constexpr const char* rmcup = "\x1b[?1049l";

// Which crash the crashing child dies of (set before it is started).
int crash_kind = 0;

// Takes the terminal with a clean model and writes `marker` at row 1; returns whether it
// could take it.
bool take_terminal(const char* marker) {
  prepare_locale();
  reset_screen_model();
  std::string reason;
  if (!open_terminal(reason)) {
    std::fprintf(stderr, "open_terminal: %s\n", reason.c_str());
    return false;
  }
  console_write(marker);
  return true;
}

// Tells whether the line modes of the user's terminal are back as they were.
bool modes_restored(const PtyChild& child) {
  const struct termios now = test::terminal_modes(child);
  constexpr tcflag_t line_modes = ICANON | ECHO | ISIG;
  return (now.c_lflag & line_modes) == (child.start.c_lflag & line_modes) &&
         now.c_iflag == child.start.c_iflag && now.c_oflag == child.start.c_oflag;
}

class TerminalTest : public ::testing::Test {
protected:
  void TearDown() override { test::close_pty(child); }
  PtyChild child;
};

// The reason the child expects open_terminal to give; set before the child is forked.
const char* expected_reason = "";

// Tries to take the terminal; 0 when it was refused with expected_reason.
int refused_with_expected_reason() {
  std::string reason;
  if (open_terminal(reason) || terminal_held()) {
    return 1;
  }
  return reason == expected_reason ? 0 : 2;
}

TEST_F(TerminalTest, NoTerminalOrAnUnknownTypeIsRefusedWithItsReason) {
  expected_reason = "cannot open the terminal /dev/tty: No such device or address";
  ASSERT_TRUE(test::spawn_without_terminal(child, refused_with_expected_reason));
  ASSERT_TRUE(test::finish(child));
  EXPECT_TRUE(WIFEXITED(child.wait_status) && WEXITSTATUS(child.wait_status) == 0)
      << child.wait_status;

  const struct {
    const char* term;
    const char* reason;
  } refused_types[] = {
      {"ptm-no-such-terminal", "cannot use the terminal type ptm-no-such-terminal"},
      // A terminal that cannot place the cursor cannot show a screen at all.
      {"dumb", "cannot use the terminal type dumb: it cannot place the cursor"},
  };
  for (const auto& refused : refused_types) {
    SCOPED_TRACE(refused.term);
    expected_reason = refused.reason;
    PtyChild on_pty;
    ASSERT_TRUE(test::spawn_on_pty(on_pty, refused.term, refused_with_expected_reason));
    ASSERT_TRUE(test::finish(on_pty));
    EXPECT_TRUE(WIFEXITED(on_pty.wait_status) && WEXITSTATUS(on_pty.wait_status) == 0)
        << on_pty.wait_status << " " << on_pty.output;
    EXPECT_TRUE(modes_restored(on_pty));
    test::close_pty(on_pty);
  }
}

int draw_glyphs_and_release() {
  if (!take_terminal("MARK")) {
    return 1;
  }
  go_to(1, 2);
  for (std::uint8_t c : {0x01, 0x17, 0x1B, 0x7F, 0xC4, 0xFF, 0x00, 0x5A}) {
    put_char(c);
  }
  set_insert_cursor();
  present_screen();
  set_normal_cursor();
  present_screen();
  release_terminal();
  return terminal_held() ? 3 : 0;
}

TEST_F(TerminalTest, DrawsGlyphsNotControlBytesAndGivesTheTerminalBack) {
  ASSERT_TRUE(test::spawn_on_pty(child, "xterm-256color", draw_glyphs_and_release));
  ASSERT_TRUE(test::finish(child));
  ASSERT_TRUE(WIFEXITED(child.wait_status) && WEXITSTATUS(child.wait_status) == 0) << child.output;
  const std::string& out = child.output;
  EXPECT_NE(out.find(smcup), std::string::npos);
  EXPECT_NE(out.find("\u263a\u21a8\u2190\u2302\u2500"), std::string::npos) << out;
  for (char raw : {'\x01', '\x17', '\x7f', '\xc4', '\xff'}) {
    EXPECT_EQ(out.find(raw), std::string::npos) << "raw byte " << int(raw);
  }
  const std::size_t block = out.find("\x1b[1 q");
  const std::size_t underline = out.find("\x1b[3 q", block);
  const std::size_t user_style = out.find("\x1b[2 q", underline);
  EXPECT_NE(block, std::string::npos) << out;
  EXPECT_NE(underline, std::string::npos) << out;
  EXPECT_NE(user_style, std::string::npos) << out;
  EXPECT_NE(out.find(rmcup, block), std::string::npos) << out;
  EXPECT_TRUE(modes_restored(child));
}

int hide_then_show_in_insert_shape() {
  if (!take_terminal("SHAPES")) {
    return 1;
  }
  hide_cursor();
  present_screen();
  set_insert_cursor();
  go_to(3, 3);
  present_screen();
  release_terminal();
  return 0;
}

// Without a cursor-style capability the block is the "very visible" level, which some
// terminals show only when told first that the cursor is visible at all.
TEST_F(TerminalTest, HiddenToBlockGoesThroughTheVisibleCursor) {
  ASSERT_TRUE(test::spawn_on_pty(child, "screen", hide_then_show_in_insert_shape));
  ASSERT_TRUE(test::finish(child));
  ASSERT_TRUE(WIFEXITED(child.wait_status) && WEXITSTATUS(child.wait_status) == 0);
  const std::string& out = child.output;
  const std::size_t hidden = out.find("\x1b[?25l");
  const std::size_t visible = out.find("\x1b[34h\x1b[?25h", hidden);
  const std::size_t very_visible = out.find("\x1b[34l", visible);
  EXPECT_NE(hidden, std::string::npos) << out;
  EXPECT_NE(visible, std::string::npos) << out;
  EXPECT_NE(very_visible, std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[1 q"), std::string::npos) << "no cursor style without Ss";
}

int report_codeset_after_prepare() {
  prepare_locale();
  return std::string(nl_langinfo(CODESET)) == "UTF-8" ? 0 : 1;
}

TEST_F(TerminalTest, ANonUtf8LocaleStillGetsUtf8Characters) {
  for (const char* locale : {"C", "POSIX", "C.UTF-8", "xx_YY.nothing"}) {
    SCOPED_TRACE(locale);
    ::setenv("PTM_TEST_LOCALE", locale, 1);
    PtyChild run;
    ASSERT_TRUE(test::spawn_without_terminal(run, [] {
      ::setenv("LC_ALL", std::getenv("PTM_TEST_LOCALE"), 1);
      return report_codeset_after_prepare();
    }));
    ASSERT_TRUE(test::finish(run));
    EXPECT_TRUE(WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == 0);
  }
  ::unsetenv("PTM_TEST_LOCALE");
}

int read_keys_then_report() {
  if (!take_terminal("READY")) {
    return 1;
  }
  std::string report = "KEYS:";
  for (KeyCode k = 0; k != key::f12;) {
    k = read_key();
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x,", k);
    report += hex;
  }
  release_terminal();
  std::FILE* tty = std::fopen("/dev/tty", "w");
  std::fprintf(tty, "%s;\n", report.c_str());
  std::fclose(tty);
  return 0;
}

// What a terminal sends, and the KeyCodes the program gets for it.
TEST_F(TerminalTest, KeysArriveAsTerminalsSendThem) {
  ASSERT_TRUE(test::spawn_on_pty(child, "xterm-256color", read_keys_then_report));
  ASSERT_TRUE(test::read_until(child, "READY"));
  // F1 twice (terminfo, variant), F2, F4 variants, Home and End variants, Alt+0, Alt+5,
  // Backspace, Enter, Tab, e acute, Ctrl+A, and Ctrl+S and Ctrl+Q, which are keys here, not
  // flow control. The glyphs of control codes typed between them (left arrow, note, inverse
  // bullet, smiley) are no keys at all.
  test::type_keys(child, "\x1bOP\x1b[11~\x1bOQ\x1b[14~\x1b[1~\x1b[4~\x1b[H\x1b[F\x1b"
                         "0\x1b"
                         "5\x7f\r\t\xc3\xa9\xe2\x86\x90\xe2\x99\xaa\xe2\x97\x98\xe2\x98\xba"
                         "\x01\x13\x11");
  test::type_keys(child, "\x1b"); // a lone Esc, then a letter well after it
  usleep(200 * 1000);
  test::type_keys(child, "x\x1b[24~");
  ASSERT_TRUE(test::read_until(child, ";\r\n")) << child.output;
  ASSERT_TRUE(test::finish(child));
  const std::size_t at = child.output.find("KEYS:");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(
      child.output.substr(at),
      "KEYS:3b00,3b00,3c00,3e00,4700,4f00,4700,4f00,4400,3f00,8,d,9,82,1,13,11,1b,78,8600,;\r\n");
}

// Ends the run from the key loop as the main flow does, with 100 + the signal as status.
void exit_on_interrupt(int signal_number) {
  release_terminal();
  std::_Exit(100 + signal_number);
}

int wait_for_interrupt() {
  install_signal_handlers();
  set_interrupt_handler(exit_on_interrupt);
  if (!take_terminal("WAITING")) {
    return 1;
  }
  read_key();
  return 2;
}

struct InterruptCase {
  const char* name;
  const char* typed; // typed into the terminal, or nullptr to send `signal_number`
  int signal_number;
};

constexpr InterruptCase interrupt_cases[] = {
    {"Ctrl+C", "\x03", SIGINT},
    {"SIGTERM", nullptr, SIGTERM},
    {"SIGHUP", nullptr, SIGHUP},
};

TEST_F(TerminalTest, TerminatingSignalsCutTheWaitForAKeyShort) {
  for (const InterruptCase& c : interrupt_cases) {
    SCOPED_TRACE(c.name);
    PtyChild run;
    ASSERT_TRUE(test::spawn_on_pty(run, "xterm-256color", wait_for_interrupt));
    ASSERT_TRUE(test::read_until(run, "WAITING"));
    if (c.typed != nullptr) {
      test::type_keys(run, c.typed);
    } else {
      ::kill(run.pid, c.signal_number);
    }
    ASSERT_TRUE(test::finish(run));
    EXPECT_TRUE(WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == 100 + c.signal_number)
        << run.wait_status;
    EXPECT_TRUE(modes_restored(run));
    test::close_pty(run);
  }
}

int wait_with_hangups_unseen() {
  install_signal_handlers();
  ::signal(SIGHUP, SIG_IGN); // only the terminal's state can tell that it has gone
  set_interrupt_handler(exit_on_interrupt);
  if (!take_terminal("WAITING")) {
    return 1;
  }
  read_key();
  return 2;
}

TEST_F(TerminalTest, ATerminalThatWentAwayEndsTheWaitAsAHangup) {
  ASSERT_TRUE(test::spawn_on_pty(child, "xterm-256color", wait_with_hangups_unseen));
  ASSERT_TRUE(test::read_until(child, "WAITING"));
  ::close(child.master);
  child.master = -1;
  ASSERT_TRUE(test::finish(child));
  EXPECT_TRUE(WIFEXITED(child.wait_status) && WEXITSTATUS(child.wait_status) == 100 + SIGHUP)
      << child.wait_status;
}

int suspend_and_resume() {
  if (!take_terminal("WHOLE")) {
    return 1;
  }
  const KeyCode k = read_key();
  release_terminal();
  return k == key::f10 ? 0 : 2;
}

TEST_F(TerminalTest, CtrlZSuspendsAndTheWholeScreenComesBack) {
  ASSERT_TRUE(test::spawn_job_on_pty(child, "xterm-256color", suspend_and_resume));
  ASSERT_TRUE(test::read_until(child, "WHOLE"));
  const std::size_t drawn = child.output.size();
  test::type_keys(child, "\x1a");
  ASSERT_TRUE(test::read_until(child, "<stopped:", drawn)) << child.output.substr(drawn);
  const std::size_t stopped = child.output.find("<stopped:", drawn);
  EXPECT_NE(child.output.find("<stopped:modes ok>", drawn), std::string::npos);
  EXPECT_NE(child.output.find(rmcup, drawn), std::string::npos);
  EXPECT_LT(child.output.find(rmcup, drawn), stopped);
  // Continued: the terminal is taken again and the whole screen drawn anew.
  ASSERT_TRUE(test::read_until(child, "WHOLE", stopped)) << child.output.substr(stopped);
  EXPECT_NE(child.output.find(smcup, stopped), std::string::npos);
  test::type_keys(child, "\x1b[21~");
  ASSERT_TRUE(test::finish(child));
  EXPECT_TRUE(WIFEXITED(child.wait_status) && WEXITSTATUS(child.wait_status) == 0)
      << child.wait_status;
}

[[noreturn]] void throw_uncaught() {
  throw 42;
}

// Dies of the crash chosen in crash_kind; noexcept, so the exception ends in std::terminate
// rather than in the test framework of the child.
int crash_holding_the_terminal() noexcept {
  if (!take_terminal("CRASHING")) {
    return 1;
  }
  present_screen();
  if (crash_kind == 0) {
    throw_uncaught();
  }
  ::raise(crash_kind > 0 ? crash_kind : SIGRTMIN + 2);
  return 2;
}

// Ignores SIGPIPE as a parent may have had it ignored, then raises it while holding the
// terminal; returns 2 when it is still there afterwards.
int raise_ignored_pipe_holding_the_terminal() {
  std::signal(SIGPIPE, SIG_IGN);
  if (!take_terminal("IGNORING")) {
    return 1;
  }
  present_screen();
  ::raise(SIGPIPE);
  release_terminal();
  return 2;
}

struct CrashCase {
  const char* name;
  int kind; // the signal raised, 0 for an uncaught exception
  int dies_of;
};

constexpr CrashCase crash_cases[] = {
    {"SIGSEGV", SIGSEGV, SIGSEGV},
    {"SIGBUS", SIGBUS, SIGBUS},
    {"SIGFPE", SIGFPE, SIGFPE},
    {"SIGILL", SIGILL, SIGILL},
    {"SIGABRT", SIGABRT, SIGABRT},
    {"exception", 0, SIGABRT},
    {"SIGQUIT, as Ctrl+\\ sends it", SIGQUIT, SIGQUIT},
    // Not crashes, but sent from outside they end the run by their default action as well.
    {"SIGUSR1", SIGUSR1, SIGUSR1},
    {"SIGALRM", SIGALRM, SIGALRM},
    {"SIGPIPE", SIGPIPE, SIGPIPE},
    {"a real-time signal", -1, -1},
};

TEST_F(TerminalTest, ACrashOrAnotherEndingSignalLeavesAWorkingTerminalAndStillDies) {
  for (const CrashCase& c : crash_cases) {
    SCOPED_TRACE(c.name);
    crash_kind = c.kind;
    PtyChild run;
    ASSERT_TRUE(test::spawn_on_pty(run, "xterm-256color", crash_holding_the_terminal));
    ASSERT_TRUE(test::finish(run));
    const int dies_of = c.dies_of > 0 ? c.dies_of : SIGRTMIN + 2;
    EXPECT_TRUE(WIFSIGNALED(run.wait_status) && WTERMSIG(run.wait_status) == dies_of)
        << run.wait_status;
    const std::size_t drawn = run.output.find("CRASHING");
    ASSERT_NE(drawn, std::string::npos) << run.output;
    const std::size_t back = run.output.find(rmcup, drawn);
    EXPECT_NE(back, std::string::npos) << run.output.substr(drawn);
    EXPECT_NE(run.output.find("\x1b[?25h", drawn), std::string::npos);
    EXPECT_TRUE(modes_restored(run));
    test::close_pty(run);
  }
}

TEST_F(TerminalTest, ASignalTheProgramWasStartedIgnoringStaysIgnored) {
  PtyChild run;
  ASSERT_TRUE(test::spawn_on_pty(run, "xterm-256color", raise_ignored_pipe_holding_the_terminal));
  ASSERT_TRUE(test::finish(run));
  EXPECT_TRUE(WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == 2) << run.wait_status;
  test::close_pty(run);
}

} // namespace
} // namespace ptm
