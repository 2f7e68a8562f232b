// Replaced texts written to do harm: conversions that would read arguments never given, and
// escape sequences and control bytes aimed at the user's terminal. They must show as glyphs
// and as the name formatter's rules say, on standard output and on the screen.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/headless.h"
#include "main/main_flow.h"
#include "sample/sample_files.h"
#include "screens/driver_install.h"
#include "support/installer_run.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/texts_run.h"
#include "texts/message_table.h"
#include "texts/text_overrides.h"

namespace ptm {
namespace {

using namespace std::literals;
using test::text_entry;

class HostileTextsTest : public ::testing::Test {
protected:
  void SetUp() override { restore_default_messages(); }
  void TearDown() override {
    stop_headless();
    restore_default_messages();
  }
  void write_texts(const std::vector<sample::SampleEntry>& entries) {
    ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"), sample::build_library(entries)));
  }
  void write_exe() {
    ASSERT_TRUE(
        sample::write_file(dir.file("PTM.EXE"), sample::sample_exe(sample::sample_block())));
  }

  test::TempDir dir;
};

struct HostileCase {
  std::string_view text; // the slot's bytes, its zero included where it has one
  std::string_view out;  // what standard output receives
};

// Slot 6, used as a format with the name PTM.EXE when PTM.EXE is missing.
TEST_F(HostileTextsTest, FormatSlotShowsConversionsAsTheyStand) {
  const HostileCase cases[] = {
      {"%n%n%x%s%99999999s%\0"sv, "%n%n%xPTM.EXE%99999999s%"},
      {"%n%x%s%99999999s%\0"sv, "%n%xPTM.EXE%99999999s%"},
      {"%s%s\0"sv, "PTM.EXE%s"},
      {"%\0"sv, "%"},
      {"%99999999s\0"sv, "%99999999s"},
      {"%-12s|%d|%ld|%p\0"sv, "%-12s|%d|%ld|%p"},
      {"%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n"sv,
       "PTM.EXE%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n"},
      {"\x1b[2J\x1b[H%s\r\n\0"sv, "\xE2\x86\x90[2J\xE2\x86\x90[HPTM.EXE\r\n"},
      {"\x1b]0;owned\x07%s\0"sv, "\xE2\x86\x90]0;owned\x07PTM.EXE"},
      {"\x9b"
       "2J\x7f\0"sv,
       "\xC2\xA2"
       "2J\xE2\x8C\x82"},
      {"\x01\x0e\x0f\x1a\x1b\x7f\xff\0"sv,
       "\xE2\x98\xBA\xE2\x99\xAB\xE2\x98\xBC\xE2\x86\x92\xE2\x86\x90\xE2\x8C\x82\xC2\xA0"},
  };
  for (const auto& c : cases) {
    restore_default_messages();
    write_texts({text_entry(slot::exe_not_found, c.text)});
    const test::RunResult run = test::run_installer_with({});
    EXPECT_EQ(run.status, exit_other) << c.text;
    EXPECT_EQ(run.out, c.out) << c.text;
    EXPECT_EQ(test::unsafe_bytes(run.out), "") << c.text;
  }
}

// Slot 3, written unformatted on abort and followed by the line end.
TEST_F(HostileTextsTest, TextSlotIsWrittenAsItStandsInGlyphs) {
  write_exe();
  const HostileCase cases[] = {
      {"\x1b[2J\x07X\0"sv, "\xE2\x86\x90[2J\x07X\r\n"},
      {"%n%n%x%s%99999999s%\0"sv, "%n%n%x%s%99999999s%\r\n"},
      {"%s%s\0"sv, "%s%s\r\n"},
      {"%\0"sv, "%\r\n"},
      {"\x1b"
       "c\x1b[?1049l\0"sv,
       "\xE2\x86\x90"
       "c\xE2\x86\x90[?1049l\r\n"},
  };
  for (const auto& c : cases) {
    restore_default_messages();
    write_texts({text_entry(slot::aborted, c.text)});
    const test::RunResult run = test::run_installer_with({key::f9});
    EXPECT_EQ(run.status, exit_aborted) << c.text;
    EXPECT_EQ(run.out, c.out) << c.text;
    EXPECT_EQ(test::unsafe_bytes(run.out), "") << c.text;
  }
}

// Every byte from 1 to 255, 41 at a time, through the abort line and a closing format.
TEST_F(HostileTextsTest, NoByteValueReachesStandardOutputRaw) {
  write_exe();
  for (int first = 1; first < 256; first += 41) {
    std::string text;
    for (int b = first; b < first + 41 && b < 256; ++b) {
      text += static_cast<char>(b);
    }
    for (const auto& [slot_number, keys] :
         {std::pair{slot::aborted, std::vector<KeyCode>{key::f9}},
          std::pair{slot::updated, std::vector<KeyCode>{key::f10}}}) {
      restore_default_messages();
      write_texts({text_entry(slot_number, text + '\0')});
      const test::RunResult run = test::run_installer_with(keys);
      EXPECT_EQ(test::unsafe_bytes(run.out), "") << "slot " << slot_number << " from " << first;
      EXPECT_FALSE(run.out.empty());
    }
  }
}

// On the screen a replaced text is cells: CR, LF, BS, BEL and ESC are stored as glyph bytes,
// the cursor only moves on, and nothing rings.
TEST_F(HostileTextsTest, ControlBytesInTheStatusLineAreCellsOnTheScreen) {
  const std::string first = "\x1b[2J\r\n\b\x07%s%n";
  write_texts(
      {text_entry(slot::status_first, first + '\0'), text_entry(slot::status_second, "!\0"sv)});
  load_text_overrides();
  start_headless({});
  draw_frame();
  EXPECT_EQ(test::cells_text(1, 25, 13), first + "!");
  EXPECT_EQ(test::row_text(24), std::string(80, ' '));
  EXPECT_EQ(headless_stats().bells, 0);
  EXPECT_EQ(test::cells_text(1, 1, 35), "   Pictorium installer version 1.1 ");
}

// Slots 43 to 46 name PTM.RES on the status line of a driver screen; slot 47 is a plain text.
TEST_F(HostileTextsTest, StatusLineErrorsNameTheLibrarySafely) {
  const struct {
    int slot;
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      {slot::write_error, "Schreibfehler in %s\0"sv, "Schreibfehler in PTM.RES"},
      {slot::read_error, "%s%s%n%99999999s\0"sv, "PTM.RES%s%n%99999999s"},
      {slot::memory_error, "Speicher voll\0"sv, "Speicher voll"},
      {slot::resource_error, "\x1b[2J%s\r\n%\0"sv, "\x1b[2JPTM.RES\r\n%"},
      {slot::wait, "%s %% \x1b[5m\0"sv, "%s %% \x1b[5m"},
  };
  for (const auto& c : cases) {
    restore_default_messages();
    write_texts({text_entry(c.slot, c.text)});
    load_text_overrides();
    start_headless({'x'});
    draw_frame();
    if (c.slot == slot::wait) {
      show_wait();
    } else {
      show_error(c.slot);
    }
    EXPECT_EQ(test::cells_text(1, 25, static_cast<int>(c.shown.size())), c.shown) << c.slot;
    EXPECT_EQ(test::row_text(24), std::string(80, ' ')) << c.slot;
    EXPECT_EQ(headless_stats().bells, c.slot == slot::wait ? 0 : 1) << c.slot;
    stop_headless();
  }
}

} // namespace
} // namespace ptm
