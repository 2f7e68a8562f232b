// The installer's start-up and a journal an edit left behind (made by a real installation cut
// off in a child process), run in-process on the headless terminal: it is rolled back silently
// before anything is read; one the start cannot roll back, or rolls back but cannot delete,
// stays, and the run ends with one line on standard error that tells the two apart and names
// the reason the start found, even when a signal ends the run; in the words of PTMINSTL.RES
// where it replaces them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "console/headless.h"
#include "main/main_flow.h"
#include "platform/file_io.h"
#include "platform/signals.h"
#include "reslib/journal.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/installer_run.h"
#include "support/interrupted_edit.h"
#include "support/temp_dir.h"
#include "support/texts_run.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using namespace std::literals;
using sample::Bytes;

// Standard error sent into a file of its own while it lives.
class StderrCapture {
public:
  StderrCapture() {
    std::fflush(stderr);
    saved = ::dup(2);
    char name[] = "/tmp/ptm-stderr-XXXXXX";
    file = ::mkstemp(name);
    ::unlink(name);
    ::dup2(file, 2);
  }
  ~StderrCapture() { text(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Puts standard error back; returns what was written to it meanwhile.
  std::string text() {
    if (saved >= 0) {
      std::fflush(stderr);
      ::dup2(saved, 2);
      ::close(saved);
      saved = -1;
      char chunk[4096];
      ::lseek(file, 0, SEEK_SET);
      for (ssize_t n = 0; (n = ::read(file, chunk, sizeof chunk)) > 0;) {
        captured.append(chunk, static_cast<std::size_t>(n));
      }
      ::close(file);
    }
    return captured;
  }

private:
  int saved = -1;
  int file = -1;
  std::string captured;
};

class JournalStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(sample::write_file("PTM.EXE", sample::sample_exe(sample::sample_block())));
    ASSERT_TRUE(sample::write_sample_driver_libraries(dir.path));
    main_before = sample::read_file("PTM.RES");
    ASSERT_TRUE(test::cut_off_edit(
        dir.path, [] { return test::install_driver_named(DriverKind::svga, "Larch Quartz 1024"); },
        [](const test::EditStep& step) { return step.kind == FileEventKind::write; }));
    cut_off = sample::read_file("PTM.RES");
    journal = sample::read_file(journal_file_name);
    ASSERT_NE(cut_off, main_before);
  }
  void TearDown() override { fail_file_call_at(0, FileFault::error); }

  // Puts the cut-off installation's PTM.RES and journal back.
  void cut_off_again() {
    ASSERT_TRUE(sample::write_file("PTM.RES", cut_off));
    ASSERT_TRUE(sample::write_file(journal_file_name, journal));
  }

  test::TempDir dir;
  Bytes main_before;
  Bytes cut_off;
  Bytes journal;
};

// The start-up rolls the journal back and says nothing; the run goes on as any other.
TEST_F(JournalStartTest, TheStartRollsBackSilently) {
  StderrCapture err;
  const test::RunResult run = test::run_installer_with({key::f10});
  EXPECT_EQ(run.status, exit_saved);
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
  EXPECT_NE(::access(journal_file_name, F_OK), 0);
}

// Every file call of the start made to fail in turn: where the rollback was made but the
// journal could not be deleted, PTM.RES is as before and the last line says so; where it could
// not be made, the journal stays and the last line says it cannot be rolled back now; F10 then
// fails, as no edit is made beside a journal.
TEST_F(JournalStartTest, RestoredButNotDeletableIsToldApartFromCannotNow) {
  const std::string kept = "ptminstl: PTM.RES rolled back: the edit a crash cut off is undone, but "
                           "PTMINSTL.JNL cannot be deleted: nothing can be saved here until it is "
                           "removed\n";
  const std::string cannot = "ptminstl: PTMINSTL.JNL: the edit it holds cannot be rolled back now "
                             "(a file in use, or one that cannot be written): nothing can be saved "
                             "here until it is\n";
  int restored_kept = 0;
  int cannot_now = 0;
  for (unsigned nth = 1; nth < 200; ++nth) {
    SCOPED_TRACE(nth);
    cut_off_again();
    StderrCapture err;
    fail_file_call_at(nth, FileFault::error);
    const test::RunResult run = test::run_installer_with({key::f10});
    const unsigned made = file_calls();
    fail_file_call_at(0, FileFault::error);
    const std::string said = err.text();
    if (said == kept) {
      ++restored_kept;
      EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
    } else if (said == cannot) {
      ++cannot_now;
    } else {
      EXPECT_EQ(said, "") << run.out;
    }
    if (!said.empty()) {
      EXPECT_EQ(run.status, exit_other);
      EXPECT_EQ(run.out, "Update error - PTM.EXE is corrupted.\r\n");
      EXPECT_EQ(::access(journal_file_name, F_OK), 0);
    }
    if (made < nth) {
      break;
    }
  }
  EXPECT_GT(restored_kept, 0);
  EXPECT_GT(cannot_now, 0);
}

// Another run holds PTM.RES at the start: the journal is not the start's to roll back; F9 ends
// the run with the line that says it cannot be rolled back now, and leaves both as they are.
TEST_F(JournalStartTest, AJournalOfAFileInUseStaysAndTheRunSaysSo) {
  const int other = ::open("PTM.RES", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  StderrCapture err;
  const test::RunResult run = test::run_installer_with({key::f9});
  EXPECT_EQ(run.status, exit_aborted);
  EXPECT_EQ(err.text(), "ptminstl: PTMINSTL.JNL: the edit it holds cannot be rolled back now (a "
                        "file in use, or one that cannot be written): nothing can be saved here "
                        "until it is\n");
  EXPECT_EQ(sample::read_file("PTM.RES"), cut_off);
  EXPECT_EQ(sample::read_file(journal_file_name), journal);
  ::close(other);
}

// A journal the start leaves in the way, and a signal that comes as the run ends (a closed
// terminal sends its hangup more than once), so that no file can be read any more: the last
// line gives the reason the start found, not that the journal cannot be read.
TEST_F(JournalStartTest, ASignalAsTheRunEndsLeavesTheReasonTheStartFound) {
  struct Case {
    const char* name;
    bool copied; // PTM.RES is a copy of the file the edit began on, as in a copied installation;
                 // else the file itself, held by another run
    const char* line;
  };
  const Case cases[] = {
      {"made for another file", true,
       "ptminstl: PTMINSTL.JNL: made for another file: left where it is; nothing can be saved "
       "here until it is removed by hand\n"},
      {"file in use", false,
       "ptminstl: PTMINSTL.JNL: the edit it holds cannot be rolled back now (a file in use, or "
       "one that cannot be written): nothing can be saved here until it is\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cut_off_again();
    if (c.copied) {
      ASSERT_TRUE(sample::write_file("PTM.RES.copy", cut_off));
      ASSERT_EQ(std::rename("PTM.RES.copy", "PTM.RES"), 0);
    }
    const int other = c.copied ? -1 : ::open("PTM.RES", O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(c.copied || ::flock(other, LOCK_EX | LOCK_NB) == 0);
    StderrCapture err;
    const test::RunResult run =
        test::run_installer_with({key::f9}, recording([] { note_signal(SIGHUP); }));
    const int pending = take_pending_signal();
    EXPECT_EQ(pending, SIGHUP);
    EXPECT_EQ(run.status, exit_aborted);
    EXPECT_EQ(err.text(), c.line);
    EXPECT_EQ(sample::read_file("PTM.RES"), cut_off);
    EXPECT_EQ(sample::read_file(journal_file_name), journal);
    if (other >= 0) {
      ::close(other);
    }
  }
}

// The line's words replaced by "FTXT" entries of PTMINSTL.RES, one row per form of the line: each
// shows with its details in place of its %s and its code page 437 bytes as UTF-8; a reason
// replaced alone goes into the built-in words.
TEST_F(JournalStartTest, ReplacedWordsShowInTheLine) {
  // How the journal comes to stay in the way.
  enum class Way : std::uint8_t {
    copied,     // PTM.RES is a copy of the file the edit began on: refused, made for another file
    held,       // another run holds PTM.RES: it cannot be rolled back now
    undeletable // every file call of the start made to fail in turn: rolled back, not deleted
  };
  struct Case {
    const char* name;
    Way way;
    std::vector<sample::SampleEntry> entries;
    const char* line;
  };
  const Case cases[] = {
      {"stuck",
       Way::held,
       {test::text_entry(slot::journal_stuck, "%s: jetzt nicht, 100%%\0"sv, "FTXT")},
       "ptminstl: PTMINSTL.JNL: jetzt nicht, 100%\n"},
      {"kept",
       Way::undeletable,
       {test::text_entry(slot::journal_kept,
                         "%s zur\x81"
                         "ck, %s bleibt\0"sv,
                         "FTXT")},
       "ptminstl: PTM.RES zur\u00FCck, PTMINSTL.JNL bleibt\n"},
      {"refused",
       Way::copied,
       {test::text_entry(slot::journal_refused, "%s: %s: bleibt liegen \x81\0"sv, "FTXT"),
        test::text_entry(slot_named("refusal.other_file"), "fremd\0"sv, "FTXT")},
       "ptminstl: PTMINSTL.JNL: fremd: bleibt liegen \u00FC\n"},
      {"refused, the reason alone",
       Way::copied,
       {test::text_entry(slot_named("refusal.other_file"), "fremd\0"sv, "FTXT")},
       "ptminstl: PTMINSTL.JNL: fremd: left where it is; nothing can be saved here until it is "
       "removed by hand\n"},
  };
  // The file the journal was made for, held open so that no copy made below takes its inode's
  // number and passes for it; the copies come last, as PTM.RES is a copy from then on.
  const int made_for = ::open("PTM.RES", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(made_for, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restore_default_messages(); // the run before replaced its own
    ASSERT_TRUE(sample::write_file("PTMINSTL.RES", sample::build_library(c.entries)));
    cut_off_again();
    if (c.way == Way::copied) {
      ASSERT_TRUE(sample::write_file("PTM.RES.copy", cut_off));
      ASSERT_EQ(std::rename("PTM.RES.copy", "PTM.RES"), 0);
    }
    if (c.way != Way::undeletable) {
      const int other = c.way == Way::held ? ::open("PTM.RES", O_RDONLY | O_CLOEXEC) : -1;
      ASSERT_TRUE(other < 0 || ::flock(other, LOCK_EX | LOCK_NB) == 0);
      StderrCapture err;
      const test::RunResult run = test::run_installer_with({key::f9});
      EXPECT_EQ(run.status, exit_aborted);
      EXPECT_EQ(err.text(), c.line);
      if (other >= 0) {
        ::close(other);
      }
      continue;
    }
    int shown = 0;
    for (unsigned nth = 1; nth < 200 && shown == 0; ++nth) {
      cut_off_again();
      restore_default_messages();
      StderrCapture err;
      fail_file_call_at(nth, FileFault::error);
      (void)test::run_installer_with({key::f10});
      const unsigned made = file_calls();
      fail_file_call_at(0, FileFault::error);
      shown += err.text() == c.line ? 1 : 0;
      if (made < nth) {
        break;
      }
    }
    EXPECT_GT(shown, 0);
  }
  ::close(made_for);
  restore_default_messages();
  ASSERT_EQ(std::remove("PTMINSTL.RES"), 0);
}

} // namespace
} // namespace ptm
