// The RUN TIME DEFAULTS screen in the real program in tmux: the screen as a user sees it
// (the same cells and attributes as the screen model holds), and a handful of edits, a
// typed letter outside ASCII included, that reach PTM.EXE byte for byte after F10.
#include <gtest/gtest.h>

#include <string>

#include "config/config_block.h"
#include "console/backend.h"
#include "console/console.h"
#include "demo_directory.h"
#include "sample/sample_files.h"
#include "screens/defaults_editor.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

std::string model_snapshot;

// Notes the screen model at the first key read and leaves the screen.
KeyCode snapshot_wait_key() {
  if (model_snapshot.empty()) {
    model_snapshot = test::screen_snapshot();
  }
  return key::f9;
}

void no_op() {}

const ConsoleBackend snapshot_backend = {snapshot_wait_key, no_op, no_op, no_op};

// Returns the screen model of the RUN TIME DEFAULTS screen over `block`, as the headless
// snapshot: 25 rows of glyphs, then 25 rows of attribute letters.
std::string expected_screen(ConfigBlock block) {
  restore_default_messages();
  model_snapshot.clear();
  reset_screen_model();
  attach_backend(&snapshot_backend);
  defaults_editor(block);
  attach_backend(nullptr);
  return model_snapshot;
}

// Returns line `n` (counted from 1) of `text`.
std::string line_of(const std::string& text, int n) {
  std::size_t start = 0;
  for (int k = 1; k < n && start != std::string::npos; ++k) {
    start = text.find('\n', start);
    start = start == std::string::npos ? start : start + 1;
  }
  if (start == std::string::npos) {
    return {};
  }
  return text.substr(start, text.find('\n', start) - start);
}

// Returns `text` without the blanks at its end: a terminal need not keep trailing blanks.
std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class DefaultsEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(make_demo_directory(dir.path));
    original = sample::read_file(dir.file("PTM.EXE"));
    ASSERT_GE(original.size(), config_block_offset + config_block_size);
  }

  // Starts the installer and opens the RUN TIME DEFAULTS screen with F1.
  void open_defaults() {
    ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY)));
    std::string screen;
    ASSERT_TRUE(wait_for_text(session, "SAVE CONFIGURATION", default_deadline_ms, &screen))
        << screen << read_stderr(session);
    ASSERT_TRUE(send_keys(session, {"F1"}));
    ASSERT_TRUE(wait_for_text(session, "Default printer:", default_deadline_ms, &screen)) << screen;
    ASSERT_TRUE(wait_settled(session, screen));
  }

  // Waits until row `row` shows `text` from column `column` to its end (trailing blanks aside).
  void expect_rest_of_row(int row, int column, const std::string& text) {
    std::string screen;
    const bool shown = wait_until(
        session,
        [&](const std::string& s) {
          return trimmed(row_cells(screen_row(s, row), column, screen_columns)) == text;
        },
        default_deadline_ms, &screen);
    EXPECT_TRUE(shown) << "row " << row << " of\n" << screen;
  }

  // The bytes of the block in PTM.EXE now.
  ConfigBlock block_in_file() {
    const sample::Bytes bytes = sample::read_file(dir.file("PTM.EXE"));
    ConfigBlock block;
    for (std::size_t k = 0; k < config_block_size && config_block_offset + k < bytes.size(); ++k) {
      block.bytes[k] = bytes[config_block_offset + k];
    }
    return block;
  }

  test::TempDir dir;
  TmuxSession session;
  sample::Bytes original;
};

TEST_F(DefaultsEndToEnd, ScreenAsTheUserSeesIt) {
  const std::string expected = expected_screen(sample::sample_block());
  open_defaults();
  std::string screen;
  ASSERT_TRUE(wait_settled(session, screen));
  const std::string escaped = capture_with_escapes(session);
  for (int row = 1; row <= screen_rows; ++row) {
    EXPECT_EQ(trimmed(screen_row(screen, row)), trimmed(line_of(expected, row))) << "row " << row;
    EXPECT_EQ(attribute_row(escaped, row), line_of(expected, screen_rows + row)) << "row " << row;
  }
  send_keys(session, {"F9"});
  ASSERT_TRUE(wait_for_text(session, "SAVE CONFIGURATION"));
  int status = -1;
  send_keys(session, {"F9"});
  ASSERT_TRUE(wait_exit(session, status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(sample::read_file(dir.file("PTM.EXE")), original);
}

TEST_F(DefaultsEndToEnd, EditsReachTheFileAfterSaving) {
  open_defaults();
  // Default printer: LaserJet becomes Dot Matrix.
  send_keys(session, {"Enter"});
  expect_rest_of_row(2, 31, " Dot Matrix");
  // Beep when done: NO becomes YES.
  send_keys(session, {"Down", "Down", "Down", "Down", "Down", "Down", "Enter"});
  expect_rest_of_row(8, 31, " YES");
  // Gallery extension: GAL emptied with Backspace, then a letter and e acute typed.
  send_keys(session, {"Down", "Down", "Enter", "BSpace", "BSpace", "BSpace"});
  send_text(session, "g\xC3\xA9");
  send_keys(session, {"Enter"});
  expect_rest_of_row(10, 31, " G\xC3\xA9");
  // Page delay: 5 becomes 12.
  send_keys(session, {"Up", "Up", "Up", "Up", "Up", "Up", "Enter", "BSpace"});
  send_text(session, "12");
  send_keys(session, {"Enter"});
  expect_rest_of_row(4, 31, " 12");
  // Compress TIFF files: YES becomes NO (bit 4 set).
  send_keys(session, {"Home", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Enter"});
  expect_rest_of_row(16, 31, " NO");
  // Path to PUB.RES: typed in lower case, stored in capitals with its backslash.
  send_keys(session, {"End", "Enter"});
  for (int k = 0; k < 7; ++k) {
    send_keys(session, {"BSpace"});
  }
  send_text(session, "d:\\pub");
  send_keys(session, {"Enter"});
  expect_rest_of_row(22, 31, " D:\\PUB\\");

  send_keys(session, {"F9"});
  ASSERT_TRUE(wait_for_text(session, "SAVE CONFIGURATION"));
  send_keys(session, {"F10"});
  int status = -1;
  ASSERT_TRUE(wait_exit(session, status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_stdout(session), "PTM.EXE updated.\r\n");

  ConfigBlock expected = sample::sample_block();
  write_word(expected, field::default_printer, 2);
  write_byte(expected, field::beep_when_done, 0xFF);
  write_text(expected, field::gallery_extension, "G\x82");
  write_word(expected, field::page_delay, 12);
  write_word(expected, field::tiff_flags, read_word(expected, field::tiff_flags) | 0x0010);
  write_text(expected, field::pub_path, "D:\\PUB\\");
  const ConfigBlock written = block_in_file();
  for (std::size_t k = 0; k < config_block_size; ++k) {
    EXPECT_EQ(written.bytes[k], expected.bytes[k]) << "byte " << k;
  }
  sample::Bytes rest = sample::read_file(dir.file("PTM.EXE"));
  ASSERT_EQ(rest.size(), original.size());
  for (std::size_t k = 0; k < config_block_size; ++k) {
    rest[config_block_offset + k] = original[config_block_offset + k];
  }
  EXPECT_EQ(rest, original); // nothing outside the block changed
}

} // namespace
} // namespace ptm::e2e
