// The main flow run in-process on sample files: start-up errors, the menu loop, save, abort,
// the signal path, file lookup and locking, and the main menu on the headless screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/headless.h"
#include "main/main_flow.h"
#include "model/target_file.h"
#include "platform/signals.h"
#include "sample/sample_files.h"
#include "support/child_run.h"
#include "support/fixtures.h"
#include "support/installer_run.h"
#include "support/screen_text.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using sample::Bytes;

class MainFlowTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::capture_stdout();
    restore_default_messages();
  }
  void TearDown() override {
    stop_headless();
    test::stop_capturing_stdout();
    fail_stream_call_at(0, StreamFault::fail);
    watch_target_writes({});
  }
  // Runs the installer with `keys` as the keyboard; returns the exit status.
  int run(std::vector<KeyCode> keys) { return test::run_installer_headless(std::move(keys)); }
  void write_exe(const Bytes& bytes) {
    ASSERT_TRUE(sample::write_file(dir.file("PTM.EXE"), bytes));
  }
  Bytes exe() const { return sample::read_file(dir.file("PTM.EXE")); }

  test::TempDir dir;
};

Bytes exe_with_block(const ConfigBlock& block) {
  return sample::sample_exe(block);
}

TEST_F(MainFlowTest, StartUpFailuresPrintOneLineAndTakeNoTerminal) {
  ConfigBlock wrong_case = sample::sample_block();
  wrong_case.bytes[3] = '-';
  ConfigBlock lower_case = sample::sample_block();
  lower_case.bytes[0] = 'p';
  ConfigBlock version_97 = sample::sample_block();
  write_word(version_97, field::version_tag, 97);
  ConfigBlock minor_2 = sample::sample_block();
  write_word(minor_2, field::version_minor, 2);
  Bytes too_short = exe_with_block(sample::sample_block());
  too_short.resize(config_block_offset + 3); // ends inside the magic

  const struct {
    const char* what;
    Bytes file;
    const char* expected;
  } cases[] = {
      {"magic differs", exe_with_block(wrong_case), "Error locating configuration block.\r\n"},
      {"magic in lower case", exe_with_block(lower_case),
       "Error locating configuration block.\r\n"},
      {"file ends before the magic", too_short, "Error locating configuration block.\r\n"},
      {"version 1.1.97", exe_with_block(version_97), "Incorrect installer version.\r\n"},
      {"version 1.2.98", exe_with_block(minor_2), "Incorrect installer version.\r\n"},
  };
  for (const auto& c : cases) {
    test::clear_captured_stdout();
    write_exe(c.file);
    EXPECT_EQ(run({}), exit_other) << c.what;
    EXPECT_EQ(test::captured_stdout(), c.expected) << c.what;
    EXPECT_FALSE(test::headless_terminal_taken()) << c.what;
    EXPECT_EQ(exe(), c.file) << c.what;
  }
}

TEST_F(MainFlowTest, MissingExeIsReported) {
  EXPECT_EQ(run({}), exit_other);
  EXPECT_EQ(test::captured_stdout(), "Error locating PTM.EXE.\r\n");
  EXPECT_FALSE(test::headless_terminal_taken());
}

TEST_F(MainFlowTest, SaveWithoutEditsLeavesTheFileByteIdentical) {
  const Bytes original = exe_with_block(sample::sample_block());
  write_exe(original);
  // Without PTM.RES no driver screen is offered: F2 and F3 only redraw the menu.
  EXPECT_EQ(run({key::f5, 'x', key::f2, key::f3, key::f10}), exit_saved);
  EXPECT_EQ(test::captured_stdout(), "PTM.EXE updated.\r\n");
  EXPECT_EQ(exe(), original);
  EXPECT_FALSE(terminal_held());
  EXPECT_EQ(screen_model().row, 20); // the message went to row 21 of a cleared screen
  EXPECT_EQ(headless_stats().presents, 6);
}

TEST_F(MainFlowTest, AbortWritesNothing) {
  const Bytes original = exe_with_block(sample::sample_block());
  write_exe(original);
  EXPECT_EQ(run({key::enter, key::f9}), exit_aborted);
  EXPECT_EQ(test::captured_stdout(), "Aborted\r\n");
  EXPECT_EQ(exe(), original);
  EXPECT_EQ(screen_model().row, 22);
  EXPECT_FALSE(headless_stats().ran_dry);
}

TEST_F(MainFlowTest, BlockCutShortAfterTheVersionIsAcceptedAndSavedWhole) {
  Bytes file = exe_with_block(sample::sample_block());
  file.resize(config_block_offset + 10);
  write_exe(file);
  EXPECT_EQ(run({key::f10}), exit_saved);
  EXPECT_EQ(test::captured_stdout(), "PTM.EXE updated.\r\n");
  const Bytes saved = exe();
  ASSERT_EQ(saved.size(), config_block_offset + config_block_size);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), saved.begin()));
  for (std::size_t i = file.size(); i < saved.size(); ++i) {
    EXPECT_EQ(saved[i], 0) << i; // bytes the file did not supply were zero
  }
}

// A read that fails with an error, at once or after part of the block has arrived, is no end
// of the file: the run ends with slot 5 before any screen, and nothing is written.
TEST_F(MainFlowTest, ReadErrorOfTheBlockEndsTheRunUnwritten) {
  const Bytes original = exe_with_block(sample::sample_block());
  for (StreamFault fault : {StreamFault::fail, StreamFault::short_io}) {
    test::clear_captured_stdout();
    write_exe(original);
    fail_stream_call_at(2, fault); // open, then the read of the block
    EXPECT_EQ(run({key::f10}), exit_other) << int(fault);
    EXPECT_EQ(test::captured_stdout(), "Error locating configuration block.\r\n") << int(fault);
    EXPECT_FALSE(test::headless_terminal_taken()) << int(fault);
    EXPECT_EQ(exe(), original) << int(fault);
  }
}

TEST_F(MainFlowTest, FailedSyncIsReportedAsCorruption) {
  write_exe(exe_with_block(sample::sample_block()));
  // Calls of the stream: open, read, write.
  fail_stream_call_at(3, StreamFault::sync_fails);
  EXPECT_EQ(run({key::f10}), exit_other);
  EXPECT_EQ(test::captured_stdout(), "Update error - PTM.EXE is corrupted.\r\n");
}

TEST_F(MainFlowTest, ShortWriteIsReportedAsCorruption) {
  write_exe(exe_with_block(sample::sample_block()));
  fail_stream_call_at(3, StreamFault::short_io);
  EXPECT_EQ(run({key::f10}), exit_other);
  EXPECT_EQ(test::captured_stdout(), "Update error - PTM.EXE is corrupted.\r\n");
}

// The kernel refuses to grow the file: the stream takes the bytes into its buffer, and only the
// flush tells that they never reached the disk.
TEST_F(MainFlowTest, FullDiskShowsAtFlushAndIsReported) {
  Bytes file = exe_with_block(sample::sample_block());
  file.resize(config_block_offset + 20);
  write_exe(file);
  const int status = test::run_in_child([&] {
    install_signal_handlers(); // as the program does: the limit makes the write fail
    rlimit limit{file.size(), file.size()};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int run_status = run({key::f10});
    return run_status == exit_other &&
                   test::captured_stdout() == "Update error - PTM.EXE is corrupted.\r\n"
               ? 0
               : 1;
  });
  ASSERT_NE(status, -1);
  EXPECT_EQ(status, 0);
}

// No write permission bit for anyone means read-only, for root as well.
// A signal that arrives while the block is being written, its bytes still in the stream's
// buffer, is held until they are flushed and synced: the run ends by it only then.
TEST_F(MainFlowTest, SignalDuringTheSaveWaitsUntilTheBlockIsWritten) {
  Bytes file = exe_with_block(sample::sample_block());
  file.resize(config_block_offset + 10); // saving lengthens it: the new bytes show
  write_exe(file);
  const int status = test::wait_status_of_child([&] {
    std::signal(SIGUSR1, SIG_DFL);
    watch_target_writes([] { std::raise(SIGUSR1); });
    run({key::f10});
    return 0;
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR1) << status;
  const Bytes saved = exe();
  ASSERT_EQ(saved.size(), config_block_offset + config_block_size);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), saved.begin()));
}

TEST_F(MainFlowTest, ReadOnlyExeIsReportedLikeAMissingOne) {
  const Bytes original = exe_with_block(sample::sample_block());
  write_exe(original);
  for (mode_t mode : {0444, 0400, 0555}) {
    test::clear_captured_stdout();
    ASSERT_EQ(chmod(dir.file("PTM.EXE").c_str(), mode), 0);
    EXPECT_EQ(run({key::f10}), exit_other) << std::oct << mode;
    EXPECT_EQ(test::captured_stdout(), "Error locating PTM.EXE.\r\n") << std::oct << mode;
    EXPECT_FALSE(test::headless_terminal_taken());
  }
  ASSERT_EQ(chmod(dir.file("PTM.EXE").c_str(), 0644), 0);
  EXPECT_EQ(exe(), original);
}

TEST_F(MainFlowTest, ExeLockedByAnotherRunCannotBeOpened) {
  write_exe(exe_with_block(sample::sample_block()));
  const int other = open(dir.file("PTM.EXE").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(run({key::f10}), exit_other);
  EXPECT_EQ(test::captured_stdout(), "Error locating PTM.EXE.\r\n");
  close(other);
}

TEST_F(MainFlowTest, NamesAreFoundIgnoringCaseWhenTheMatchIsSingle) {
  const Bytes original = exe_with_block(sample::sample_block());
  ASSERT_TRUE(sample::write_file(dir.file("ptm.exe"), original));
  EXPECT_EQ(run({key::f9}), exit_aborted);
  test::clear_captured_stdout();
  ASSERT_TRUE(sample::write_file(dir.file("Ptm.Exe"), original));
  EXPECT_EQ(run({key::f9}), exit_other);
  EXPECT_EQ(test::captured_stdout(), "Error locating PTM.EXE.\r\n");
}

TEST_F(MainFlowTest, NoTerminalEndsTheRunWithoutWriting) {
  const Bytes original = exe_with_block(sample::sample_block());
  write_exe(original);
  const auto no_terminal = [](std::string& reason) {
    reason = "no terminal";
    return false;
  };
  EXPECT_EQ(run_installer(no_terminal), exit_other);
  EXPECT_EQ(test::captured_stdout(), "");
  EXPECT_EQ(exe(), original);
}

// A signal that arrives while the menu waits for a key ends the run at the next key read,
// before the F10 behind it is taken.
TEST_F(MainFlowTest, SignalAtTheMenuEndsTheRunAsAnAbort) {
  const Bytes original = exe_with_block(sample::sample_block());
  write_exe(original);
  const std::string out = dir.file("stdout");
  EXPECT_EXIT(
      {
        static int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        set_stdout_sink(
            [](const char* bytes, std::size_t count) { (void)!write(out_fd, bytes, count); });
        HeadlessOptions options;
        options.at_key_read = [] { note_signal(SIGTERM); };
        test::run_installer_headless({key::f5, key::f10}, std::move(options));
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
  const Bytes printed = sample::read_file(out);
  EXPECT_EQ(std::string(printed.begin(), printed.end()), "Aborted\r\n");
  EXPECT_EQ(exe(), original);
}

TEST_F(MainFlowTest, ReplacedClosingTextsAreExpandedSafely) {
  write_exe(exe_with_block(sample::sample_block()));
  std::snprintf(message_table().slots[slot::updated].data(), message_slot_size,
                "%%n%%d %%s saved %%s 100%%%%\r\n");
  EXPECT_EQ(run({key::f10}), exit_saved);
  EXPECT_EQ(test::captured_stdout(), "%n%d PTM.EXE saved %s 100%\r\n");
}

// The main menu on the headless screen, drawn in the frame (texts/message_table_test.cpp).
class FrameTest : public test::HeadlessTextsFixture {};

TEST_F(FrameTest, MainMenuWithoutDriverRowsKeepsTheRowsBelowInPlace) {
  start_headless({key::f5});
  RunState run;
  EXPECT_EQ(main_menu(run), key::f5);
  EXPECT_EQ(test::check_golden("main_menu_no_drivers"), "");
  EXPECT_EQ(test::cells_text(4, 10, 23), " F1: RUN TIME DEFAULTS ");
  EXPECT_EQ(test::row_text(11), std::string(80, ' '));
  EXPECT_EQ(test::cells_text(4, 13, 23), " F9: ABORT             ");
  EXPECT_EQ(test::cells_text(4, 14, 23), "F10: SAVE CONFIGURATION");
  for (int column = 4; column < 9; ++column) {
    EXPECT_EQ(test::attr_at(column, 10), attr_bright);
    EXPECT_EQ(test::attr_at(column, 14), attr_bright);
  }
  EXPECT_EQ(test::attr_at(9, 10), attr_normal);
  EXPECT_FALSE(screen_model().cursor_visible);
}

} // namespace
} // namespace ptm
