// The real programs in tmux under a file size limit (`ulimit -f`): a save that would lengthen
// PTM.EXE and an installation that would grow PTM.RES come back as failed writes and are
// reported, instead of the run being killed with the terminal left in the program's modes, and
// the file is rolled back byte for byte, the old driver still installed and marked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "demo_directory.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

using sample::Bytes;

class FileLimitEndToEnd : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(make_demo_directory(dir.path)); }

  // Returns the shell command that runs `program` under a limit of `kib` KiB per file.
  static std::string limited(int kib, const std::string& program) {
    // In bash, whose ulimit counts KiB (a POSIX shell counts 512-byte blocks).
    return "bash -c " + shell_quote("ulimit -f " + std::to_string(kib) + " && exec " + program);
  }

  // Starts the installer under a limit of `kib` KiB per file and waits for the main menu.
  void start_limited(int kib) {
    ASSERT_TRUE(start_session(session, dir.path, limited(kib, shell_quote(PTMINSTL_BINARY))));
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

// The installed driver (Kestrel Prism 640, 327 bytes, in an 863-byte PTM.RES) replaced by one of
// 4 KiB under a limit of 2 KiB: the removal goes through, the append comes back short, and the
// installation is rolled back. Its journal fits under the limit.
class GrowingInstallation : public FileLimitEndToEnd {
protected:
  void SetUp() override {
    FileLimitEndToEnd::SetUp();
    ASSERT_TRUE(sample::write_file(
        dir.file("PTMDRV.RES"),
        sample::build_library({{"GRAF", 1, sample::svga_driver("Kestrel Prism 640")},
                               {"GRAF", 2, sample::svga_driver("Wide Load 2048", 4000)}})));
    before = sample::read_file(dir.file("PTM.RES"));
    ASSERT_EQ(before.size(), 863u);
  }

  // Checks that PTM.RES is as it was, with no journal left.
  void expect_as_before() {
    EXPECT_EQ(sample::read_file(dir.file("PTM.RES")), before);
    EXPECT_NE(::access(dir.file("PTMINSTL.JNL").c_str(), F_OK), 0);
  }

  Bytes before;
};

TEST_F(GrowingInstallation, OnTheScreenItIsAWriteErrorAndTheOldDriverStaysMarked) {
  start_limited(2);
  ASSERT_TRUE(send_keys(session, {"F2"}));
  ASSERT_TRUE(wait_for_text(session, "Wide Load 2048"));
  ASSERT_TRUE(send_keys(session, {"Down", "Enter", "F10"}));
  std::string screen;
  EXPECT_TRUE(wait_until(
      session,
      [](const std::string& s) { return row_cells(screen_row(s, 25), 1, 12) == "Write error "; },
      default_deadline_ms, &screen))
      << screen;
  expect_as_before();
  ASSERT_TRUE(send_keys(session, {"x"}));
  ASSERT_TRUE(wait_for_text(session, "F10: SAVE CONFIGURATION"));
  // The driver screen marks the driver still installed.
  ASSERT_TRUE(send_keys(session, {"F2"}));
  EXPECT_TRUE(wait_until(session, [](const std::string& s) {
    return row_cells(screen_row(s, 4), 4, 19) == "\u2261 Kestrel Prism 640";
  })) << capture(session);
  ASSERT_TRUE(send_keys(session, {"F9"}));
  ASSERT_TRUE(wait_for_text(session, "F10: SAVE CONFIGURATION"));
  ASSERT_TRUE(send_keys(session, {"F9"}));
  EXPECT_EQ(exit_status(), 1);
  EXPECT_EQ(read_stdout(session), "Aborted\r\n");
  expect_as_before();
}

TEST_F(GrowingInstallation, ThroughPtmcfgItIsAWriteErrorAndTheOldDriverStays) {
  ASSERT_TRUE(start_session(
      session, dir.path,
      limited(2, shell_quote(PTMCFG_BINARY) + " install svga " + shell_quote("Wide Load 2048"))));
  EXPECT_EQ(exit_status(), 1);
  EXPECT_EQ(read_stderr(session), "ptmcfg: " + dir.path +
                                      ": PTM.RES: Write error: File too large (file size limit "
                                      "exceeded)\n");
  expect_as_before();
  ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMCFG_BINARY) + " drivers svga"));
  EXPECT_EQ(exit_status(), 0);
  EXPECT_EQ(read_stdout(session), "  None\n* Kestrel Prism 640\n  Wide Load 2048\n");
}

} // namespace
} // namespace ptm::e2e
