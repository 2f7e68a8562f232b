// The real program in tmux with a PTMINSTL.RES in its directory: the German sample texts on
// the screen and in the closing messages, and hostile texts reaching the terminal only as
// glyphs.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "demo_directory.h"
#include "platform/cp437.h"
#include "sample/sample_files.h"
#include "sample/sample_texts.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

using namespace std::literals;

// Returns code page 437 `text` as the UTF-8 glyphs a terminal shows for it.
std::string glyphs(std::string_view text) {
  std::string out;
  for (char c : text) {
    append_utf8(out, cp437_glyph(static_cast<std::uint8_t>(c)));
  }
  return out;
}

// Returns the bytes of `text` followed by its zero.
sample::Bytes with_zero(std::string_view text) {
  sample::Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// Returns the German text of `slot`, or an empty string.
std::string german(int slot) {
  for (const sample::SampleText& t : sample::sample_texts()) {
    if (t.slot == slot) {
      return t.text;
    }
  }
  return {};
}

class TextsEndToEnd : public ::testing::Test {
protected:
  // Makes the demo directory, with the German texts when `texts` is set.
  void make_demo(bool with_texts) { ASSERT_TRUE(make_demo_directory(dir.path, with_texts)); }
  // Starts the installer in the demo directory and waits for the main menu's status line.
  void start(const std::string& shown) {
    ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY)));
    std::string screen;
    ASSERT_TRUE(wait_for_text(session, shown, default_deadline_ms, &screen)) << screen;
    ASSERT_TRUE(wait_settled(session, screen));
    menu = screen;
  }
  int finish(const std::string& key) {
    int status = -1;
    EXPECT_TRUE(send_keys(session, {key}));
    EXPECT_TRUE(wait_exit(session, status));
    return status;
  }

  test::TempDir dir;
  TmuxSession session;
  std::string menu;
};

TEST_F(TextsEndToEnd, GermanStatusLineAndAbortWord) {
  make_demo(true);
  const std::string status_line = glyphs(german(7) + german(8));
  start(glyphs(german(8)));
  const std::string row = screen_row(menu, 25);
  EXPECT_EQ(row.substr(0, status_line.size()), status_line);
  EXPECT_EQ(attribute_row(capture_with_escapes(session), 25), std::string(80, 'R'));
  EXPECT_EQ(finish("F9"), 1);
  EXPECT_EQ(read_stdout(session), "Abgebrochen\r\n");
}

TEST_F(TextsEndToEnd, GermanSaveMessage) {
  make_demo(true);
  start(glyphs(german(8)));
  EXPECT_EQ(finish("F10"), 0);
  EXPECT_EQ(read_stdout(session), "PTM.EXE aktualisiert.\r\n");
}

TEST_F(TextsEndToEnd, WithoutTheTextsTheBuiltInOnesShow) {
  make_demo(false);
  start("F10 saves changes");
  EXPECT_EQ(finish("F9"), 1);
  EXPECT_EQ(read_stdout(session), "Aborted\r\n");
}

// Escape sequences in a replaced status line and abort word: the terminal shows their glyphs,
// is not cleared or retitled, and standard output carries no ESC.
TEST_F(TextsEndToEnd, HostileTextsReachTheTerminalOnlyAsGlyphs) {
  make_demo(false);
  const std::string status = "\x1b[2J\x1b[31mROT\x1b]0;owned\x07!";
  const std::string abort_text = "\x1b[2J\x1b[?1049h\x07X";
  ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"),
                                 sample::build_library({{"TEXT", 7, with_zero(status)},
                                                        {"TEXT", 8, with_zero("END")},
                                                        {"TEXT", 3, with_zero(abort_text)}})));
  start("END");
  const std::string row = screen_row(menu, 25);
  EXPECT_EQ(row_cells(row, 1, static_cast<int>(status.size()) + 3), glyphs(status + "END")) << row;
  EXPECT_NE(screen_row(menu, 1).find("Pictorium installer"), std::string::npos);
  EXPECT_EQ(finish("F9"), 1);
  const std::string out = read_stdout(session);
  EXPECT_EQ(out, "\u2190[2J\u2190[?1049h\x07X\r\n");
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

} // namespace
} // namespace ptm::e2e
