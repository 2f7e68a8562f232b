// The real installer in tmux beside a journal it must leave where it is, and beside an edit of a
// PTM.RES it shares through a link: a refused journal keeps every edit out and the run ends with
// one line on standard error naming it and why; the driver screen waits for an edit another
// installation holds PTM.RES for, and shows its end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "demo_directory.h"
#include "reslib/journal.h"
#include "sample/sample_files.h"
#include "support/directory_snapshot.h"
#include "support/interrupted_edit.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

const std::string mark = "\u2261"; // how the terminal shows the mark 0xF0

// Returns the 32 cells of a driver entry as the terminal shows them.
std::string entry(const std::string& name, bool marked) {
  return (marked ? mark : " ") + " " + name + std::string(30 - name.size(), ' ');
}

// Waits until `row` of the session's pane shows `text` from column 4; true when it did.
bool shows_entry(const TmuxSession& session, int row, const std::string& text,
                 std::string& screen) {
  return wait_until(
      session, [&](const std::string& s) { return row_cells(screen_row(s, row), 4, 32) == text; },
      default_deadline_ms, &screen);
}

// A PTMINSTL.JNL no edit makes (a FIFO) is left where it is: the driver screen's F10 says "Write
// error", F10 at the main menu "Update error", nothing is written, and standard error holds one
// line naming the journal and why it keeps the edits out; F9 ends with the same line.
TEST(JournalEndToEnd, ARefusedJournalKeepsTheEditsOutAndTheRunSaysWhy) {
  test::TempDir dir;
  ASSERT_TRUE(make_demo_directory(dir.path));
  ASSERT_EQ(::mkfifo(dir.file(journal_file_name).c_str(), 0600), 0);
  const JournalVerdict verdict = examine_journal(dir.path);
  ASSERT_EQ(verdict.status, JournalStatus::refused);
  const std::string cause = std::string("ptminstl: PTMINSTL.JNL: ") +
                            journal_refusal_text(verdict.refusal) +
                            ": left where it is; nothing can be saved here until it is removed "
                            "by hand\n";
  const std::string before = test::directory_snapshot(dir.path);
  {
    TmuxSession session;
    ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY)));
    std::string screen;
    ASSERT_TRUE(wait_for_text(session, " F2: SUPER VGA DRIVERS", default_deadline_ms, &screen))
        << screen;
    ASSERT_TRUE(send_keys(session, {"F2"}));
    ASSERT_TRUE(shows_entry(session, 14, entry("Kestrel Prism 640", true), screen)) << screen;
    ASSERT_TRUE(send_keys(session, {"Down", "Enter", "F10"}));
    ASSERT_TRUE(wait_for_text(session, "Write error", default_deadline_ms, &screen)) << screen;
    ASSERT_TRUE(send_keys(session, {"Enter"}));
    ASSERT_TRUE(wait_for_text(session, "F10: SAVE CONFIGURATION", default_deadline_ms, &screen))
        << screen;
    ASSERT_TRUE(send_keys(session, {"F10"}));
    int status = -1;
    ASSERT_TRUE(wait_exit(session, status));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(read_stdout(session), "Update error - PTM.EXE is corrupted.\r\n");
    EXPECT_EQ(read_stderr(session), cause);
  }
  {
    TmuxSession session;
    ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY)));
    ASSERT_TRUE(wait_for_text(session, "F10: SAVE CONFIGURATION"));
    ASSERT_TRUE(send_keys(session, {"F9"}));
    int status = -1;
    ASSERT_TRUE(wait_exit(session, status));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_stderr(session), cause);
  }
  EXPECT_EQ(test::snapshot_difference(before, test::directory_snapshot(dir.path)), "");
}

// Installations A and B share PTM.RES through a link, and an installation in A holds it: B's
// driver screen waits for the lock before it looks the installed driver up, and shows the driver
// A installed once A lets it go; an edit that holds it longer than the wait leaves "None" marked,
// as for a file that cannot be read, and nothing is written.
TEST(JournalEndToEnd, TheDriverScreenWaitsForAnEditOfASharedLibrary) {
  test::TempDir a;
  test::TempDir b;
  ASSERT_TRUE(make_demo_directory(a.path));
  ASSERT_TRUE(make_demo_directory(b.path));
  for (const bool let_go : {true, false}) {
    SCOPED_TRACE(let_go ? "let go within the wait" : "held past the wait");
    ASSERT_EQ(::unlink(b.file("PTM.RES").c_str()), 0);
    ASSERT_EQ(::link(a.file("PTM.RES").c_str(), b.file("PTM.RES").c_str()), 0);
    const sample::Bytes before = sample::read_file(a.file("PTM.RES"));
    test::HeldEdit held;
    ASSERT_TRUE(test::hold_edit(
        a.path, [] { return test::install_driver_named(DriverKind::svga, "Larch Quartz 1024"); },
        test::at_step(1), held));
    TmuxSession session;
    ASSERT_TRUE(start_session(session, b.path, shell_quote(PTMINSTL_BINARY)));
    std::string screen;
    ASSERT_TRUE(wait_for_text(session, " F2: SUPER VGA DRIVERS", default_deadline_ms, &screen))
        << screen;
    ASSERT_TRUE(send_keys(session, {"F2"}));
    if (let_go) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ASSERT_TRUE(test::resume_edit(held));
      EXPECT_TRUE(shows_entry(session, 15, entry("Larch Quartz 1024", true), screen)) << screen;
      EXPECT_TRUE(shows_entry(session, 14, entry("Kestrel Prism 640", false), screen)) << screen;
    } else {
      EXPECT_TRUE(shows_entry(session, 3, entry("None", true), screen)) << screen;
      EXPECT_TRUE(shows_entry(session, 14, entry("Kestrel Prism 640", false), screen)) << screen;
      ASSERT_TRUE(test::resume_edit(held));
    }
    ASSERT_TRUE(send_keys(session, {"F9"}));
    ASSERT_TRUE(wait_for_text(session, "F10: SAVE CONFIGURATION"));
    ASSERT_TRUE(send_keys(session, {"F9"}));
    int status = -1;
    ASSERT_TRUE(wait_exit(session, status));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_stderr(session), "");
    EXPECT_NE(sample::read_file(a.file("PTM.RES")), before); // A's installation, and only it
    kill_session(session);
    ASSERT_TRUE(sample::write_file(a.file("PTM.RES"), before));
  }
}

} // namespace
} // namespace ptm::e2e
