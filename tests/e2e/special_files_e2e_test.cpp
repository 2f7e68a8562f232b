// The real program in tmux with a FIFO under one of its names, the way a user may leave one
// behind: the FIFO counts as a file that cannot be opened, so the menu comes up (or PTM.EXE is
// reported missing) instead of the start-up waiting for good.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "demo_directory.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

class SpecialFilesEndToEnd : public ::testing::Test {
protected:
  // Makes a fresh demo directory (with its texts) and puts a FIFO in place of `name`.
  void replace_by_fifo(const char* name) {
    install_dir = dir.file(std::string("run-") + std::to_string(++runs));
    ASSERT_TRUE(make_demo_directory(install_dir, true));
    const std::string path = install_dir + "/" + name;
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  }

  // Waits for the end of the run and returns its exit status (-1 when it did not end).
  int exit_status() {
    int status = -1;
    EXPECT_TRUE(wait_exit(session, status)) << "the run went on waiting:\n" << capture(session);
    return status;
  }

  test::TempDir dir;
  TmuxSession session;
  std::string install_dir;
  int runs = 0;
};

TEST_F(SpecialFilesEndToEnd, FifoUnderALibraryNameLeavesTheMenuToComeUp) {
  const struct {
    const char* name;
    const char* menu_row; // a row the menu shows, or hides, with the FIFO in place
    bool shown;
    const char* aborted;
  } cases[] = {
      // Without its texts the run speaks as built in; the demo's German texts say otherwise.
      {"PTMINSTL.RES", "F10: SAVE CONFIGURATION", true, "Aborted\r\n"},
      {"PTM.RES", "F2: SUPER VGA", false, "Abgebrochen\r\n"},
      {"PTMDRV.RES", "F2: SUPER VGA", false, "Abgebrochen\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    replace_by_fifo(c.name);
    ASSERT_TRUE(start_session(session, install_dir, shell_quote(PTMINSTL_BINARY)));
    std::string screen;
    ASSERT_TRUE(wait_until(
        session, [](const std::string& s) { return s.find(" F9: ") != std::string::npos; },
        default_deadline_ms, &screen))
        << screen;
    ASSERT_TRUE(wait_settled(session, screen));
    EXPECT_EQ(screen.find(c.menu_row) != std::string::npos, c.shown) << screen;
    ASSERT_TRUE(send_keys(session, {"F9"}));
    EXPECT_EQ(exit_status(), 1);
    EXPECT_EQ(read_stdout(session), c.aborted);
    kill_session(session);
  }
}

TEST_F(SpecialFilesEndToEnd, FifoAsPtmExeIsReportedAsMissing) {
  replace_by_fifo("PTM.EXE");
  ASSERT_TRUE(start_session(session, install_dir, shell_quote(PTMINSTL_BINARY)));
  EXPECT_EQ(exit_status(), 2);
  EXPECT_EQ(read_stdout(session), "PTM.EXE nicht gefunden.\r\n"); // slot 6 in the demo's texts
}

} // namespace
} // namespace ptm::e2e
