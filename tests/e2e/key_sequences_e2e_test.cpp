// The editing keys as terminals send them, in the real program in tmux under terminal types
// whose entries lack most of them (vt100, ansi): in the field editor of the RUN TIME DEFAULTS
// screen, Delete, Insert, Ctrl+Left and keys the editor has no use for (Page Up, Page Down,
// F11, F12, Shift+F3) do what they do, and what F10 saves is what they made of the typed text,
// with no byte of their sequences in it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "config/config_block.h"
#include "demo_directory.h"
#include "sample/sample_files.h"
#include "support/param_name.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

// The sequences sent, as xterm and the VT220 send them.
constexpr const char* ctrl_left = "\x1b[1;5D";
constexpr const char* del = "\x1b[3~";
constexpr const char* ins = "\x1b[2~";
constexpr const char* page_up = "\x1b[5~";
constexpr const char* page_down = "\x1b[6~";
constexpr const char* f11 = "\x1b[23~";
constexpr const char* f12 = "\x1b[24~";
constexpr const char* shift_f3 = "\x1b[1;2R";

constexpr int export_path_row = 20;
constexpr int export_path_column = 32; // the field's first cell, counted from 1
constexpr int export_path_cells = 32;

// Returns what `command` printed on standard output, or "(failed)" when it did not end with 0.
std::string command_output(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return "(failed)";
  }
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    output += buffer;
  }
  const int status = ::pclose(pipe);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : "(failed)";
}

class KeySequencesEndToEnd : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(make_demo_directory(dir.path));
    original = sample::read_file(dir.file("PTM.EXE"));
    ASSERT_GE(original.size(), config_block_offset + config_block_size);
  }

  // Waits until the export path's field shows `text` and underscores behind it.
  void expect_field(const std::string& text) {
    const std::string wanted = text + std::string(export_path_cells - text.size(), '_');
    std::string screen;
    const bool shown = wait_until(
        session,
        [&](const std::string& s) {
          return row_cells(screen_row(s, export_path_row), export_path_column, export_path_cells) ==
                 wanted;
        },
        default_deadline_ms, &screen);
    EXPECT_TRUE(shown) << "field is not \"" << text << "\" in\n" << screen;
  }

  test::TempDir dir;
  TmuxSession session;
  sample::Bytes original;
};

TEST_P(KeySequencesEndToEnd, TheFieldHoldsWhatTheEditingKeysMadeOfIt) {
  const std::string term = GetParam();
  ASSERT_TRUE(
      start_session(session, dir.path, "env TERM=" + term + " " + shell_quote(PTMINSTL_BINARY)));
  std::string screen;
  ASSERT_TRUE(wait_for_text(session, "SAVE CONFIGURATION", default_deadline_ms, &screen))
      << screen << read_stderr(session);
  ASSERT_TRUE(send_keys(session, {"F1"}));
  ASSERT_TRUE(wait_for_text(session, "Default export path:", default_deadline_ms, &screen))
      << screen;
  // The export path is the third item from the end; Enter opens its field, Esc empties it.
  ASSERT_TRUE(send_keys(session, {"End", "Up", "Up", "Enter"}));
  expect_field("C:\\PICTURES\\EXPORT\\");
  ASSERT_TRUE(send_keys(session, {"Escape"}));
  expect_field("");

  ASSERT_TRUE(send_text(session, "abcd"));
  expect_field("abcd");
  // Ctrl+Left twice, as Left, to the c, which Delete removes.
  ASSERT_TRUE(send_bytes(session, std::string(ctrl_left) + ctrl_left + del));
  expect_field("abd");
  // Insert, then x goes in before the d.
  ASSERT_TRUE(send_bytes(session, ins));
  ASSERT_TRUE(send_text(session, "x"));
  expect_field("abxd");
  // Keys the field editor has no use for change nothing; the y typed behind them shows that
  // they were read whole, each at once, and insert mode still stands.
  ASSERT_TRUE(send_bytes(session, std::string(page_up) + page_down + f11 + f12 + shift_f3));
  ASSERT_TRUE(send_text(session, "y"));
  expect_field("abxyd");

  ASSERT_TRUE(send_keys(session, {"Enter"}));
  ASSERT_TRUE(wait_until(session, [](const std::string& s) {
    return row_cells(screen_row(s, export_path_row), 31, 8) == " ABXYD\\ ";
  })) << capture(session);
  ASSERT_TRUE(send_keys(session, {"F10"}));
  ASSERT_TRUE(wait_for_text(session, "SAVE CONFIGURATION"));
  ASSERT_TRUE(send_keys(session, {"F10"}));
  int status = -1;
  ASSERT_TRUE(wait_exit(session, status)) << capture(session);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_stdout(session), "PTM.EXE updated.\r\n");

  EXPECT_EQ(command_output(shell_quote(PTMCFG_BINARY) + " -C " + shell_quote(dir.path) +
                           " get export_path"),
            "ABXYD\\\n");
  // Nothing but the export path changed.
  sample::Bytes expected = original;
  ConfigBlock block = sample::sample_block();
  write_text(block, field::export_path, "ABXYD\\");
  for (std::size_t k = 0; k < config_block_size; ++k) {
    expected[config_block_offset + k] = block.bytes[k];
  }
  EXPECT_EQ(sample::read_file(dir.file("PTM.EXE")), expected);
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, KeySequencesEndToEnd, ::testing::Values("vt100", "ansi"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return test::param_name(info.param);
                         });

} // namespace
} // namespace ptm::e2e
