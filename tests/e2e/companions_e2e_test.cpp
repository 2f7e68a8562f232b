// The companions beside the real installer in tmux: while the installer holds PTM.EXE, ptmcfg
// set and install say it is in use and change nothing, show and drivers read what is on the
// disk with a warning, and set -w waits for the installer to end; once it has ended, ptmcfg set
// changes the block and ptmcfg install a driver, and the next run of the installer shows the
// new values on its RUN TIME DEFAULTS screen and marks the new driver on its driver screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <sys/wait.h>

#include "demo_directory.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

// What a companion run printed (both streams) and its exit status.
struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs the shell command `command` and waits for it.
CommandResult run_command(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    result.output += buffer;
  }
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

constexpr const char* in_use =
    "ptmcfg: Error locating PTM.EXE: in use by another program (a running ptminstl or ptmcfg)\n";
constexpr const char* held = "ptmcfg: warning: PTM.EXE: in use by another program (a running "
                             "ptminstl or ptmcfg): changes it has not saved are not shown\n";

TEST(CompanionsEndToEnd, InUseWhileTheInstallerRunsThenSetReachesItsScreen) {
  test::TempDir dir;
  ASSERT_TRUE(make_demo_directory(dir.path));
  const sample::Bytes before = sample::read_file(dir.file("PTM.EXE"));
  const std::string ptmcfg = shell_quote(PTMCFG_BINARY) + " -C " + shell_quote(dir.path);
  {
    TmuxSession session;
    ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY)));
    ASSERT_TRUE(wait_for_text(session, "SAVE CONFIGURATION"));
    const CommandResult busy = run_command(ptmcfg + " set page_delay=42");
    EXPECT_EQ(busy.status, 75); // worth a retry
    EXPECT_EQ(busy.output, in_use);
    const CommandResult shown = run_command(ptmcfg + " get page_delay");
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.output, std::string("5\n") + held);
    // A set that may wait queues up behind the installer and goes ahead once it has ended.
    auto waiting = std::async(std::launch::async,
                              [&] { return run_command(ptmcfg + " -w 60 set page_delay=41"); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
        << "set -w did not wait for the installer";
    EXPECT_EQ(sample::read_file(dir.file("PTM.EXE")), before);
    send_keys(session, {"F9"});
    int status = -1;
    ASSERT_TRUE(wait_exit(session, status));
    EXPECT_EQ(status, 1);
    const CommandResult waited = waiting.get();
    EXPECT_EQ(waited.status, 0) << waited.output;
    EXPECT_EQ(waited.output, "");
  }
  EXPECT_EQ(run_command(ptmcfg + " get page_delay").output, "41\n");
  const CommandResult set =
      run_command(ptmcfg + " set page_delay=42 'gallery_extension=\u00E9t' menu_type=DROP\\ DOWN");
  EXPECT_EQ(set.status, 0) << set.output;
  EXPECT_EQ(set.output, "");
  TmuxSession session;
  ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY)));
  ASSERT_TRUE(wait_for_text(session, "SAVE CONFIGURATION"));
  send_keys(session, {"F1"});
  std::string screen;
  ASSERT_TRUE(wait_for_text(session, "Path to PUB.RES", default_deadline_ms, &screen));
  ASSERT_TRUE(wait_settled(session, screen));
  EXPECT_EQ(row_cells(screen_row(screen, 4), 31, 4), " 42 ");
  EXPECT_EQ(row_cells(screen_row(screen, 10), 31, 4), " \u00E9T ");
  EXPECT_EQ(row_cells(screen_row(screen, 12), 31, 12), " DROP DOWN  ");
}

// ptmcfg install is refused, with PTM.RES untouched, while an installer holds PTM.EXE, as set
// is; once it has run, the installer's driver screen marks the driver it installed.
TEST(CompanionsEndToEnd, InstallThenTheDriverScreenMarksIt) {
  test::TempDir dir;
  ASSERT_TRUE(make_demo_directory(dir.path));
  const sample::Bytes before = sample::read_file(dir.file("PTM.RES"));
  const std::string install = shell_quote(PTMCFG_BINARY) + " -C " + shell_quote(dir.path) +
                              " install printer 'corvid LASERPAGE 4'";
  {
    TmuxSession session;
    ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY)));
    ASSERT_TRUE(wait_for_text(session, "SAVE CONFIGURATION"));
    const CommandResult busy = run_command(install);
    EXPECT_EQ(busy.status, 75);
    EXPECT_EQ(busy.output, in_use);
    const CommandResult listed = run_command(shell_quote(PTMCFG_BINARY) + " -C " +
                                             shell_quote(dir.path) + " drivers printer");
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.output.find("* Bramble Inkline 24\n"), std::string::npos);
    EXPECT_NE(listed.output.find(held), std::string::npos);
    send_keys(session, {"F9"});
    int status = -1;
    ASSERT_TRUE(wait_exit(session, status));
  }
  EXPECT_EQ(sample::read_file(dir.file("PTM.RES")), before);
  const CommandResult installed = run_command(install);
  EXPECT_EQ(installed.status, 0) << installed.output;
  EXPECT_EQ(installed.output, "");
  TmuxSession session;
  ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY)));
  ASSERT_TRUE(wait_for_text(session, "SAVE CONFIGURATION"));
  send_keys(session, {"F3"});
  std::string screen;
  ASSERT_TRUE(wait_for_text(session, "Fennel ColorJet", default_deadline_ms, &screen));
  ASSERT_TRUE(wait_settled(session, screen));
  EXPECT_EQ(row_cells(screen_row(screen, 6), 4, 20), "\u2261 Corvid LaserPage 4");
  EXPECT_EQ(row_cells(screen_row(screen, 5), 4, 2), "  ");
}

} // namespace
} // namespace ptm::e2e
