// The real program in tmux on the demo directory: installing a Super VGA driver, removing the
// printer driver with "None", and both surviving F9 at the main menu while PTM.EXE stays as it
// was.
#include <gtest/gtest.h>

#include <string>

#include "demo_directory.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

using sample::Bytes;

const std::string mark = "\u2261"; // how the terminal shows the mark 0xF0

class DriversEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(make_demo_directory(dir.path));
    exe_before = sample::read_file(dir.file("PTM.EXE"));
    ASSERT_FALSE(exe_before.empty());
    ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY)));
    expect_menu();
  }

  // Waits until the main menu with both driver rows is shown.
  void expect_menu() {
    std::string screen;
    ASSERT_TRUE(wait_for_text(session, " F3: PRINTER DRIVERS", default_deadline_ms, &screen))
        << screen;
    ASSERT_TRUE(wait_settled(session, screen));
    EXPECT_EQ(row_cells(screen_row(screen, 11), 4, 23), " F2: SUPER VGA DRIVERS ");
  }

  // Waits until `row` shows `text` from column 4; returns the screen.
  std::string expect_entry(int row, const std::string& text) {
    std::string screen;
    const bool shown = wait_until(
        session, [&](const std::string& s) { return row_cells(screen_row(s, row), 4, 32) == text; },
        default_deadline_ms, &screen);
    EXPECT_TRUE(shown) << "row " << row << " never showed [" << text << "]\n" << screen;
    return screen;
  }

  // Returns the 32 cells of an entry as the terminal shows them.
  static std::string entry(const std::string& name, bool marked) {
    return (marked ? mark : " ") + " " + name + std::string(30 - name.size(), ' ');
  }

  // Checks that the entry at `row`, column 4, is the highlighted one.
  void expect_highlight(int row) {
    std::string letters;
    const bool highlighted = wait_until(session, [&](const std::string&) {
      letters = attribute_row(capture_with_escapes(session), row);
      return letters.size() >= 35 && letters.substr(3, 32) == std::string(32, 'R');
    });
    EXPECT_TRUE(highlighted) << "row " << row << ": " << letters;
  }

  test::TempDir dir;
  TmuxSession session;
  Bytes exe_before;
};

TEST_F(DriversEndToEnd, InstallThenNoneThenAbortKeepsTheDriversAndLeavesPtmExe) {
  // Super VGA: Kestrel Prism 640 (entry 11, row 14) is installed; mark and install the next.
  ASSERT_TRUE(send_keys(session, {"F2"}));
  expect_entry(14, entry("Kestrel Prism 640", true));
  expect_highlight(14);
  expect_entry(3, entry("None", false));
  ASSERT_TRUE(send_keys(session, {"Down"}));
  expect_highlight(15);
  ASSERT_TRUE(send_keys(session, {"Enter"}));
  expect_entry(15, entry("Larch Quartz 1024", true));
  expect_entry(14, entry("Kestrel Prism 640", false));
  ASSERT_TRUE(send_keys(session, {"F10"}));
  expect_menu();
  EXPECT_EQ(sample::library_entry_data(sample::read_file(dir.file("PTM.RES")), "GRAF", 255),
            sample::svga_driver("Larch Quartz 1024"));

  // Printer: Bramble Inkline 24 (entry 2) is installed; two Ups reach "None".
  ASSERT_TRUE(send_keys(session, {"F3"}));
  expect_entry(5, entry("Bramble Inkline 24", true));
  ASSERT_TRUE(send_keys(session, {"Up", "Up", "Enter"}));
  expect_entry(3, entry("None", true));
  expect_highlight(3);
  ASSERT_TRUE(send_keys(session, {"F10"}));
  expect_menu();

  // The next visit marks the driver just installed.
  ASSERT_TRUE(send_keys(session, {"F2"}));
  expect_entry(15, entry("Larch Quartz 1024", true));
  ASSERT_TRUE(send_keys(session, {"F9"}));
  expect_menu();

  ASSERT_TRUE(send_keys(session, {"F9"}));
  int status = -1;
  ASSERT_TRUE(wait_exit(session, status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(read_stdout(session), "Aborted\r\n");
  EXPECT_EQ(sample::read_file(dir.file("PTM.EXE")), exe_before);
  const Bytes library = sample::read_file(dir.file("PTM.RES"));
  EXPECT_EQ(sample::library_entry_data(library, "GRAF", 255),
            sample::svga_driver("Larch Quartz 1024"));
  EXPECT_TRUE(sample::library_entry_data(library, "PDRV", 0).empty());
  EXPECT_EQ(sample::library_entry_data(library, "PICT", 7).size(), 64u);
}

} // namespace
} // namespace ptm::e2e
