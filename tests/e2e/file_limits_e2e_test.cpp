// The real program in tmux under a file size limit (`ulimit -f`): a save that would lengthen
// PTM.EXE and an installation that would grow PTM.RES come back as failed writes and are
// reported, instead of the run being killed with the terminal left in the program's modes.
#include <gtest/gtest.h>

#include <string>

#include "demo_directory.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

using sample::Bytes;

class FileLimitEndToEnd : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(make_demo_directory(dir.path)); }

  // Starts the installer under a limit of `kib` KiB per file and waits for the main menu.
  void start_limited(int kib) {
    // In bash, whose ulimit counts KiB (a POSIX shell counts 512-byte blocks).
    const std::string limited =
        "ulimit -f " + std::to_string(kib) + " && exec " + shell_quote(PTMINSTL_BINARY);
    const std::string command = "bash -c " + shell_quote(limited);
    ASSERT_TRUE(start_session(session, dir.path, command));
    std::string screen;
    ASSERT_TRUE(wait_for_text(session, "F10: SAVE CONFIGURATION", default_deadline_ms, &screen))
        << screen;
    ASSERT_TRUE(wait_settled(session, screen));
  }

  // Waits for the end of the run and returns its exit status (-1 when it did not end).
  int exit_status() {
    int status = -1;
    EXPECT_TRUE(wait_exit(session, status)) << capture(session);
    return status;
  }

  test::TempDir dir;
  TmuxSession session;
};

TEST_F(FileLimitEndToEnd, SaveThatWouldLengthenPtmExeIsReportedAsCorruption) {
  // The file ends inside the block, after its version words: saving lengthens it, and 167 KiB
  // (171,008 bytes) is less than the block's offset.
  Bytes exe = sample::read_file(dir.file("PTM.EXE"));
  exe.resize(171250 + 10);
  ASSERT_TRUE(sample::write_file(dir.file("PTM.EXE"), exe));
  start_limited(167);
  ASSERT_TRUE(send_keys(session, {"F10"}));
  EXPECT_EQ(exit_status(), 2);
  EXPECT_EQ(read_stdout(session), "Update error - PTM.EXE is corrupted.\r\n");
  EXPECT_EQ(sample::read_file(dir.file("PTM.EXE")), exe);
}

TEST_F(FileLimitEndToEnd, InstallationThatWouldGrowPtmResIsAWriteError) {
  // Nothing installed, and PTM.RES 50 bytes short of the 2 KiB limit: the new driver cannot
  // be appended in full.
  const Bytes library = sample::build_library({{"TEXT", 1, Bytes(2048 - 50 - 85, 'x')}});
  ASSERT_EQ(library.size(), 2048u - 50);
  ASSERT_TRUE(sample::write_file(dir.file("PTM.RES"), library));
  start_limited(2);
  ASSERT_TRUE(send_keys(session, {"F2"}));
  ASSERT_TRUE(wait_for_text(session, "Acme SuperView 1024"));
  ASSERT_TRUE(send_keys(session, {"Down", "Enter", "F10"}));
  std::string screen;
  EXPECT_TRUE(wait_until(
      session,
      [](const std::string& s) { return row_cells(screen_row(s, 25), 1, 12) == "Write error "; },
      default_deadline_ms, &screen))
      << screen;
  ASSERT_TRUE(send_keys(session, {"x"}));
  ASSERT_TRUE(wait_for_text(session, "F10: SAVE CONFIGURATION"));
  ASSERT_TRUE(send_keys(session, {"F9"}));
  EXPECT_EQ(exit_status(), 1);
  EXPECT_EQ(read_stdout(session), "Aborted\r\n");
  // The count still says one entry: the part of the driver that was written lies behind it.
  const Bytes after = sample::read_file(dir.file("PTM.RES"));
  ASSERT_EQ(after.size(), 2048u);
  EXPECT_TRUE(std::equal(library.begin(), library.end(), after.begin()));
}

} // namespace
} // namespace ptm::e2e
