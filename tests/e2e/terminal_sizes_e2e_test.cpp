// The real program in tmux on terminals of other sizes than 80x25: every screen in 80x24
// (row 24 left out while blank, else the title bar), resizes between 80x24, 80x25 and larger
// sizes, the size notice and its way out, and the hidden cursor resting where the screen's
// place is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/config_block.h"
#include "demo_directory.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

using sample::Bytes;

constexpr const char* menu_shown = "F10: SAVE CONFIGURATION";
constexpr const char* title_shown = "Pictorium installer version 1.1";
const std::string status_arrows = "\u25c4\u2500\u2518"; // on the status line of every screen
const std::string mark = "\u2261";

// The menu's hidden cursor: behind its last row, "F10: SAVE CONFIGURATION" from column 4.
constexpr int menu_cursor_column = 27;
constexpr int menu_cursor_row = 14;
// A driver entry is 32 cells from column 4; the hidden cursor rests behind it.
constexpr int entry_cursor_column = 36;
constexpr int printer_count = 22;

// Returns `screen` (a capture, one line per row) without its row `row` (counted from 1).
std::string without_row(const std::string& screen, int row) {
  std::string out;
  std::size_t start = 0;
  for (int r = 1; start < screen.size(); ++r) {
    std::size_t end = screen.find('\n', start);
    end = end == std::string::npos ? screen.size() : end + 1;
    if (r != row) {
      out += screen.substr(start, end - start);
    }
    start = end;
  }
  return out;
}

// Returns `text` without the blanks at its end.
std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Returns a capture with every row trimmed: whether a terminal keeps the blanks at the end of
// a row depends on how they were drawn, not on what the screen shows.
std::string shown(const std::string& screen) {
  std::string out;
  std::size_t start = 0;
  while (start < screen.size()) {
    std::size_t end = screen.find('\n', start);
    end = end == std::string::npos ? screen.size() : end;
    out += trimmed(screen.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  return out;
}

// Returns the number of rows of a capture.
int row_count(const std::string& screen) {
  int rows = 0;
  for (char c : screen) {
    rows += c == '\n' ? 1 : 0;
  }
  return rows;
}

// The name of printer driver `n` (counted from 1) of the long printer library.
std::string printer_name(int n) {
  return "Wren Lineprint " + std::to_string(100 + n);
}

// Returns the 32 cells of a driver entry as the terminal shows them.
std::string entry(const std::string& name, bool marked) {
  return (marked ? mark : " ") + " " + name + std::string(30 - name.size(), ' ');
}

// A text some row of the screen holds.
struct RowText {
  int row; // counted from 1
  std::string text;
};

class TerminalSizesEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(make_demo_directory(dir.path));
    exe_before = sample::read_file(dir.file("PTM.EXE"));
    res_before = sample::read_file(dir.file("PTM.RES"));
  }

  // Replaces the demo's printer library by one of 22 drivers, so that with "None" the first
  // page of the printer screen fills every row down to row 24.
  void write_long_printer_library() {
    std::vector<sample::SampleEntry> printers;
    for (int n = 1; n <= printer_count; ++n) {
      printers.push_back(
          {"PDRV", static_cast<std::uint32_t>(n), sample::printer_driver(printer_name(n))});
    }
    ASSERT_TRUE(sample::write_file(dir.file("PTMPDR.RES"), sample::build_library(printers)));
  }

  // Starts the installer in a `columns` x `rows` terminal and waits until the main menu stands
  // still; returns that screen.
  std::string start_at_menu(int columns, int rows) {
    SessionOptions options;
    options.columns = columns;
    options.rows = rows;
    std::string screen;
    EXPECT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY), options));
    EXPECT_TRUE(wait_for_text(session, menu_shown, default_deadline_ms, &screen)) << screen;
    return settled();
  }

  // Waits until the screen stands still and returns it.
  std::string settled() {
    std::string screen;
    EXPECT_TRUE(wait_settled(session, screen));
    return shown(screen);
  }

  // Waits until the pane shows `text` and then stands still; returns the screen.
  std::string settled_with(const std::string& text) {
    std::string screen;
    EXPECT_TRUE(wait_for_text(session, text, default_deadline_ms, &screen)) << screen;
    return settled();
  }

  // Resizes the terminal and waits until it has that size and each row of `rows_showing`
  // holds its text, standing still; returns the screen.
  std::string resized(int columns, int rows, const std::vector<RowText>& rows_showing) {
    EXPECT_TRUE(resize(session, columns, rows));
    std::string screen;
    EXPECT_TRUE(wait_until(
        session,
        [&](const std::string& s) {
          for (const RowText& r : rows_showing) {
            if (screen_row(s, r.row).find(r.text) == std::string::npos) {
              return false;
            }
          }
          return row_count(s) == rows;
        },
        default_deadline_ms, &screen))
        << screen;
    return settled();
  }

  // Checks that the pane's cursor comes to rest at `column`, `row`, shown or hidden.
  void expect_cursor(int column, int row, bool visible) {
    PaneCursor cursor;
    const bool there = wait_until(session, [&](const std::string&) {
      return read_cursor(session, cursor) && cursor.visible == visible && cursor.column == column &&
             cursor.row == row;
    });
    EXPECT_TRUE(there) << "cursor " << (cursor.visible ? "shown" : "hidden") << " at "
                       << cursor.column << "," << cursor.row << ", expected "
                       << (visible ? "shown" : "hidden") << " at " << column << "," << row;
  }

  // Checks that the entry at terminal row `row`, column 4, is the highlighted one.
  void expect_highlight(int row) {
    std::string letters;
    const bool highlighted = wait_until(session, [&](const std::string&) {
      letters = attribute_row(capture_with_escapes(session), row);
      return letters.substr(3, 32) == std::string(32, 'R');
    });
    EXPECT_TRUE(highlighted) << "row " << row << ": " << letters;
  }

  // Ends the run with F9 at the main menu and checks it ended as an abort.
  void abort_at_menu() {
    settled_with(menu_shown);
    ASSERT_TRUE(send_keys(session, {"F9"}));
    int status = -1;
    ASSERT_TRUE(wait_exit(session, status)) << capture(session);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_stdout(session), "Aborted\r\n");
  }

  test::TempDir dir;
  TmuxSession session;
  Bytes exe_before;
  Bytes res_before;
};

// In 80x24 the menu is the 80x25 menu without its blank row 24: title bar on row 1, the status
// line on row 24, in their attributes.
TEST_F(TerminalSizesEndToEnd, MainMenuIn80x24LeavesOutTheBlankRow24) {
  const std::string full = start_at_menu(80, 25);
  kill_session(session);
  const std::string screen = start_at_menu(80, 24);
  EXPECT_EQ(screen, without_row(full, 24)) << screen;
  EXPECT_EQ(row_cells(screen_row(screen, 1), 4, 31), title_shown);
  EXPECT_NE(screen_row(screen, 24).find(status_arrows), std::string::npos) << screen;
  const std::string escaped = capture_with_escapes(session);
  EXPECT_EQ(attribute_row(escaped, 1), std::string(80, 'R'));
  EXPECT_EQ(attribute_row(escaped, 24), std::string(80, 'R'));
  EXPECT_EQ(attribute_row(escaped, 14).substr(0, 8), "...BBBBB");
  expect_cursor(menu_cursor_column, menu_cursor_row, false);
  abort_at_menu();
  EXPECT_EQ(sample::read_file(dir.file("PTM.EXE")), exe_before);
}

// RUN TIME DEFAULTS in 80x24: the hidden cursor rests behind the highlighted item, the editing
// cursor shows in the field, and the edit reaches PTM.EXE.
TEST_F(TerminalSizesEndToEnd, RunTimeDefaultsIn80x24WithAnEdit) {
  start_at_menu(80, 24);
  ASSERT_TRUE(send_keys(session, {"F1"}));
  std::string screen = settled_with("Path to PUB.RES:");
  EXPECT_EQ(row_cells(screen_row(screen, 1), 4, 31), title_shown);
  EXPECT_NE(screen_row(screen, 2).find("Default printer:"), std::string::npos) << screen;
  EXPECT_NE(screen_row(screen, 22).find("Path to PUB.RES:"), std::string::npos) << screen;
  EXPECT_NE(screen_row(screen, 24).find(status_arrows), std::string::npos) << screen;

  // Page delay (row 4): its label from column 4 is 27 cells, its value " 5".
  ASSERT_TRUE(send_keys(session, {"Down", "Down"}));
  expect_cursor(4 + 27 + 2, 4, false);
  ASSERT_TRUE(send_keys(session, {"Enter"}));
  expect_cursor(33, 4, true); // behind the 5 in the field from column 32
  ASSERT_TRUE(send_keys(session, {"BSpace"}));
  ASSERT_TRUE(send_text(session, "12"));
  ASSERT_TRUE(send_keys(session, {"Enter"}));
  ASSERT_TRUE(wait_until(session, [](const std::string& s) {
    return row_cells(screen_row(s, 4), 31, 4) == " 12 ";
  })) << capture(session);
  expect_cursor(4 + 27 + 3, 4, false);

  ASSERT_TRUE(send_keys(session, {"F9"}));
  settled_with(menu_shown);
  ASSERT_TRUE(send_keys(session, {"F10"}));
  int status = -1;
  ASSERT_TRUE(wait_exit(session, status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_stdout(session), "PTM.EXE updated.\r\n");
  const Bytes exe = sample::read_file(dir.file("PTM.EXE"));
  ASSERT_EQ(exe.size(), exe_before.size());
  const std::size_t delay = config_block_offset + field::page_delay.offset;
  EXPECT_EQ(exe[delay], 12);
  EXPECT_EQ(exe[delay + 1], 0);
}

// A printer list whose first page reaches row 24 leaves out the title bar instead; its second
// page leaves row 24 blank and brings the title bar back, and going back leaves nothing behind.
TEST_F(TerminalSizesEndToEnd, PrinterScreenOf22DriversIn80x24LeavesOutTheTitleBar) {
  write_long_printer_library();
  start_at_menu(80, 24);
  ASSERT_TRUE(send_keys(session, {"F3"}));
  const std::string first_page = settled_with(printer_name(printer_count - 1));
  EXPECT_EQ(first_page.find(title_shown), std::string::npos) << first_page;
  // Model row 3 (None) stands on row 2, model row 24 (driver 21) on row 23.
  EXPECT_EQ(row_cells(screen_row(first_page, 2), 4, 32), entry("None", true)) << first_page;
  EXPECT_EQ(row_cells(screen_row(first_page, 23), 4, 32),
            entry(printer_name(printer_count - 1), false))
      << first_page;
  EXPECT_NE(screen_row(first_page, 24).find(status_arrows), std::string::npos) << first_page;
  EXPECT_EQ(attribute_row(capture_with_escapes(session), 24), std::string(80, 'R'));
  expect_highlight(2);
  expect_cursor(entry_cursor_column, 2, false);

  // Up from None wraps to the last driver, alone on the second page.
  ASSERT_TRUE(send_keys(session, {"Up"}));
  const std::string second_page = settled_with(printer_name(printer_count));
  EXPECT_EQ(row_cells(screen_row(second_page, 1), 4, 31), title_shown) << second_page;
  EXPECT_EQ(row_cells(screen_row(second_page, 3), 4, 32), entry(printer_name(printer_count), false))
      << second_page;
  EXPECT_EQ(row_cells(screen_row(second_page, 4), 1, 80), std::string(80, ' ')) << second_page;
  EXPECT_NE(screen_row(second_page, 24).find(status_arrows), std::string::npos) << second_page;
  expect_cursor(entry_cursor_column, 3, false);
  ASSERT_TRUE(send_keys(session, {"Down"}));
  EXPECT_EQ(settled_with("None"), first_page);

  // The driver on model row 24: highlighted on row 23, marked and installed.
  for (int k = 1; k < printer_count; ++k) {
    ASSERT_TRUE(send_keys(session, {"Down"}));
  }
  expect_highlight(23);
  expect_cursor(entry_cursor_column, 23, false);
  ASSERT_TRUE(send_keys(session, {"Enter"}));
  ASSERT_TRUE(wait_until(session, [](const std::string& s) {
    return row_cells(screen_row(s, 23), 4, 32) == entry(printer_name(printer_count - 1), true);
  })) << capture(session);
  ASSERT_TRUE(send_keys(session, {"F10"}));
  const std::string menu = settled_with(menu_shown);
  EXPECT_EQ(row_cells(screen_row(menu, 1), 4, 31), title_shown) << menu;
  expect_cursor(menu_cursor_column, menu_cursor_row, false);
  EXPECT_EQ(sample::library_entry_data(sample::read_file(dir.file("PTM.RES")), "PDRV", 0),
            sample::printer_driver(printer_name(printer_count - 1)));
  abort_at_menu();
}

// The Super VGA screen in 80x24 keeps its blank row 24 out: its two columns stand where they
// stand in 80x25, and the hidden cursor rests behind the highlighted driver in either column.
TEST_F(TerminalSizesEndToEnd, SuperVgaScreenIn80x24KeepsItsRowsAndTheCursorFollows) {
  start_at_menu(80, 24);
  ASSERT_TRUE(send_keys(session, {"F2"}));
  const std::string screen = settled_with("Kestrel Prism 640");
  EXPECT_EQ(row_cells(screen_row(screen, 1), 4, 31), title_shown) << screen;
  EXPECT_EQ(row_cells(screen_row(screen, 3), 4, 32), entry("None", false)) << screen;
  EXPECT_NE(screen_row(screen, 24).find(status_arrows), std::string::npos) << screen;
  // The sample's installed driver is entry 11: marked, highlighted and the cursor behind it.
  EXPECT_EQ(row_cells(screen_row(screen, 14), 4, 32), entry("Kestrel Prism 640", true)) << screen;
  expect_highlight(14);
  expect_cursor(entry_cursor_column, 14, false);
  // Down to entry 20, the top of the second column (from column 44), and Up back to entry 19.
  for (int k = 11; k < 20; ++k) {
    ASSERT_TRUE(send_keys(session, {"Down"}));
  }
  expect_cursor(44 + 32, 3, false);
  ASSERT_TRUE(send_keys(session, {"Up"}));
  expect_highlight(22);
  expect_cursor(entry_cursor_column, 22, false);
  ASSERT_TRUE(send_keys(session, {"F9"}));
  settled_with(menu_shown);
  expect_cursor(menu_cursor_column, menu_cursor_row, false);
  EXPECT_EQ(sample::read_file(dir.file("PTM.RES")), res_before);
  abort_at_menu();
}

// An installation that fails shows its error on the status line, which in 80x24 is row 24,
// with the cursor behind the text; a key goes back to the menu, PTM.RES untouched.
TEST_F(TerminalSizesEndToEnd, AnErrorOnTheStatusLineIn80x24) {
  start_at_menu(80, 24);
  // The catalog was read at start; the library loses its drivers behind the installer's back.
  ASSERT_EQ(::truncate(dir.file("PTMDRV.RES").c_str(), 0), 0);
  ASSERT_TRUE(send_keys(session, {"F2"}));
  settled_with("Kestrel Prism 640");
  ASSERT_TRUE(send_keys(session, {"Down", "Enter", "F10"}));
  const std::string screen = settled_with("Resource error");
  EXPECT_EQ(row_cells(screen_row(screen, 24), 1, 15), "Resource error ") << screen;
  EXPECT_EQ(row_cells(screen_row(screen, 1), 4, 31), title_shown) << screen;
  EXPECT_EQ(attribute_row(capture_with_escapes(session), 24), std::string(80, 'R'));
  expect_cursor(15, 24, true);
  ASSERT_TRUE(send_keys(session, {"Enter"}));
  settled_with(menu_shown);
  expect_cursor(menu_cursor_column, menu_cursor_row, false);
  EXPECT_EQ(sample::read_file(dir.file("PTM.RES")), res_before);
  abort_at_menu();
}

// From 80x24 to 80x25 and back, on the menu and on a printer screen that uses row 24: each
// size shows its layout whole, and the hidden cursor follows its row.
TEST_F(TerminalSizesEndToEnd, ResizingBetween80x24And80x25) {
  write_long_printer_library();
  const std::string short_menu = start_at_menu(80, 24);
  const std::string full_menu = resized(80, 25, {{1, title_shown}, {25, status_arrows}});
  EXPECT_EQ(without_row(full_menu, 24), short_menu);
  EXPECT_NE(screen_row(full_menu, 25).find(status_arrows), std::string::npos) << full_menu;
  expect_cursor(menu_cursor_column, menu_cursor_row, false);
  EXPECT_EQ(resized(80, 24, {{1, title_shown}, {24, status_arrows}}), short_menu);
  expect_cursor(menu_cursor_column, menu_cursor_row, false);

  ASSERT_TRUE(send_keys(session, {"F3"}));
  const std::string short_printers = settled_with(printer_name(printer_count - 1));
  expect_cursor(entry_cursor_column, 2, false);
  const std::string full_printers = resized(80, 25, {{1, title_shown}, {25, status_arrows}});
  EXPECT_EQ(without_row(full_printers, 1), short_printers);
  expect_cursor(entry_cursor_column, 3, false);
  EXPECT_EQ(resized(80, 24, {{2, "None"}, {24, status_arrows}}), short_printers);
  expect_cursor(entry_cursor_column, 2, false);
  ASSERT_TRUE(send_keys(session, {"F9"}));
  abort_at_menu();
}

// A larger terminal keeps the screen at the top left with nothing outside it; one column short
// of 80x24 shows the notice with the way out, other keys are ignored, and the screen comes
// back whole.
TEST_F(TerminalSizesEndToEnd, LargerTerminalsAndTheNoticeOneColumnShort) {
  const std::string menu = start_at_menu(80, 25);
  const std::string large = resized(100, 30, {{1, title_shown}, {25, status_arrows}});
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(row_cells(screen_row(large, row), 1, 80), row_cells(screen_row(menu, row), 1, 80))
        << "row " << row;
    EXPECT_EQ(row_cells(screen_row(large, row), 81, 20), std::string(20, ' ')) << "row " << row;
  }
  for (int row = 26; row <= 30; ++row) {
    EXPECT_EQ(row_cells(screen_row(large, row), 1, 100), std::string(100, ' ')) << "row " << row;
  }
  expect_cursor(menu_cursor_column, menu_cursor_row, false);

  const std::string notice = resized(79, 24, {{1, "this one is 79x24"}});
  EXPECT_EQ(trimmed(screen_row(notice, 1)),
            "ptminstl needs a terminal of 80x24; this one is 79x24.")
      << notice;
  EXPECT_EQ(trimmed(screen_row(notice, 2)), "Make it larger, or press Ctrl+C to quit.") << notice;
  EXPECT_EQ(notice.find("RUN TIME DEFAULTS"), std::string::npos) << notice;
  ASSERT_TRUE(send_keys(session, {"F10"})); // ignored while the notice shows
  ASSERT_TRUE(send_keys(session, {"F9"}));
  EXPECT_EQ(settled(), notice);
  EXPECT_EQ(resized(80, 25, {{1, title_shown}, {25, status_arrows}}), menu);
  expect_cursor(menu_cursor_column, menu_cursor_row, false);

  resized(79, 24, {{1, "this one is 79x24"}});
  ASSERT_TRUE(send_keys(session, {"C-c"}));
  int status = -1;
  ASSERT_TRUE(wait_exit(session, status)) << capture(session);
  EXPECT_EQ(status, 130);
  EXPECT_EQ(read_stdout(session), "Aborted\r\n");
  EXPECT_EQ(sample::read_file(dir.file("PTM.EXE")), exe_before);
}

} // namespace
} // namespace ptm::e2e
