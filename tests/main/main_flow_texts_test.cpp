// Replaced texts where the program shows them: the closing messages of whole runs with a
// PTMINSTL.RES in the directory, and the status line of every screen.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/headless.h"
#include "main/main_flow.h"
#include "model/driver_catalog.h"
#include "model/target_file.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "screens/defaults_editor.h"
#include "screens/driver_screen.h"
#include "support/installer_run.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/texts_run.h"
#include "texts/message_table.h"
#include "texts/text_overrides.h"

namespace ptm {
namespace {

using namespace std::literals;
using sample::Bytes;
using test::text_entry;

// Each state steers the run to another closing message: missing ends with slot 6, bad_magic with
// slot 5 and bad_version with slot 4, all before a screen opens, while valid lets the keys decide
// between saving (slot 0) and aborting (slot 3).
enum class Exe : std::uint8_t { missing, valid, bad_magic, bad_version };

Bytes exe_bytes(Exe exe) {
  ConfigBlock block = sample::sample_block();
  if (exe == Exe::bad_magic) {
    // One wrong byte at the start of the block is enough for the program to report that PTM.EXE
    // holds no block; the rest of the sample stays valid.
    block.bytes[0] = 'X';
  } else if (exe == Exe::bad_version) {
    write_word(block, field::version_major, 2);
  }
  return sample::sample_exe(block);
}

class TextsFlowTest : public ::testing::Test {
protected:
  void SetUp() override { restore_default_messages(); }
  // The headless terminal, the armed stream fault and the message table outlive a test object, so
  // they are put back here even when an assertion ended the test early.
  void TearDown() override {
    stop_headless();
    fail_stream_call_at(0, StreamFault::fail);
    restore_default_messages();
  }
  // A failed ASSERT leaves just this helper, not the test that called it; the failure is still
  // recorded.
  void write_texts(const std::vector<sample::SampleEntry>& entries) {
    ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"), sample::build_library(entries)));
  }
  void write_exe(Exe exe) {
    // The old file goes first, so that a missing case does not find the PTM.EXE of the case before
    // it.
    std::remove(dir.file("PTM.EXE").c_str());
    if (exe != Exe::missing) {
      ASSERT_TRUE(sample::write_file(dir.file("PTM.EXE"), exe_bytes(exe)));
    }
  }

  // The installer runs in the current directory and the files are written through dir, so the two
  // have to be the same place.
  test::TempDir dir;
};

// Each closing message with its slot replaced from PTMINSTL.RES; start-up errors included,
// so the replacement is in force before PTM.EXE is even opened.
TEST_F(TextsFlowTest, ClosingMessagesUseTheReplacedTexts) {
  // The sv suffix keeps an embedded zero as part of the text: "Ende\0"sv is 5 bytes, "Ende"sv 4.
  // Without the zero the tail of the built-in text shows through, which is where the "ted" of
  // "Endeted" comes from. Slot 3 is printed as it stands, so "%s" and "%%" come out unchanged.
  const struct {
    const char* what;
    int slot;
    std::string_view text;
    Exe exe;
    std::vector<KeyCode> keys;
    int status;
    std::string_view out;
  } cases[] = {
      {"slot 6 with its name",
       6,
       "Kann %s nicht finden.\r\n\0"sv,
       Exe::missing,
       {},
       exit_other,
       "Kann PTM.EXE nicht finden.\r\n"},
      {"slot 6 without a name",
       6,
       "Datei fehlt.\r\n\0"sv,
       Exe::missing,
       {},
       exit_other,
       "Datei fehlt.\r\n"},
      {"slot 5 with a name",
       5,
       "Kein Block in %s.\r\n\0"sv,
       Exe::bad_magic,
       {},
       exit_other,
       "Kein Block in PTM.EXE.\r\n"},
      {"slot 4 with a name",
       4,
       "%s: falsche Version.\r\n\0"sv,
       Exe::bad_version,
       {},
       exit_other,
       "PTM.EXE: falsche Version.\r\n"},
      {"slot 0 with a name",
       0,
       "%s aktualisiert.\r\n\0"sv,
       Exe::valid,
       {key::f10},
       exit_saved,
       "PTM.EXE aktualisiert.\r\n"},
      {"slot 0 without a name",
       0,
       "Gespeichert.\r\n\0"sv,
       Exe::valid,
       {key::f10},
       exit_saved,
       "Gespeichert.\r\n"},
      {"slot 3 with its zero", 3, "Ende\0"sv, Exe::valid, {key::f9}, exit_aborted, "Ende\r\n"},
      {"slot 3 without its zero", 3, "Ende"sv, Exe::valid, {key::f9}, exit_aborted, "Endeted\r\n"},
      {"slot 3 holding a conversion",
       3,
       "%s 100%%\0"sv,
       Exe::valid,
       {key::f9},
       exit_aborted,
       "%s 100%%\r\n"},
  };
  for (const auto& c : cases) {
    // Without this a replacement from the previous case would stay in the table and could stand
    // behind a text that brings no zero.
    restore_default_messages();
    write_exe(c.exe);
    write_texts({text_entry(c.slot, c.text)});
    const test::RunResult run = test::run_installer_with(c.keys);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.screen_opened, c.exe == Exe::valid) << c.what;
  }
}

TEST_F(TextsFlowTest, FailedSaveUsesTheReplacedSlot1) {
  write_exe(Exe::valid);
  // The literal is split after \x84 because a hex escape takes in every hex digit that follows,
  // and the d of "digt" is one. The byte is ä in code page 437 and reaches standard output as the
  // UTF-8 pair C3 A4.
  write_texts({text_entry(1, "Fehler: %s ist besch\x84"
                             "digt.\r\n\0"sv)});
  fail_stream_call_at(3, StreamFault::short_io); // open, read, then the write of the block
  const test::RunResult run = test::run_installer_with({key::f10});
  EXPECT_EQ(run.status, exit_other);
  EXPECT_EQ(run.out, "Fehler: PTM.EXE ist besch\xC3\xA4"
                     "digt.\r\n");
}

// The built-in texts come back on the next run once the library is gone.
TEST_F(TextsFlowTest, WithoutTheLibraryTheNextRunShowsTheBuiltInText) {
  write_exe(Exe::missing);
  write_texts({text_entry(6, "Kann %s nicht finden.\r\n\0"sv)});
  EXPECT_EQ(test::run_installer_with({}).out, "Kann PTM.EXE nicht finden.\r\n");
  // Both runs share one process, and a run that finds no library has nothing to put over the
  // earlier replacement.
  restore_default_messages(); // what a new start of the program has
  std::remove(dir.file("PTMINSTL.RES").c_str());
  EXPECT_EQ(test::run_installer_with({}).out, "Error locating PTM.EXE.\r\n");
}

// Slots 7 and 8 make the status line of the frame, so every screen shows the replacement.
TEST_F(TextsFlowTest, ReplacedStatusLineStandsOnEveryScreen) {
  const std::string first = "  \x18\x19 w\x84hlt, \x11\xC4\xD9 schaltet ";
  const std::string second = "oder \x84ndert, F9 bricht ab, F10 sichert";
  write_texts({text_entry(7, first + '\0'), text_entry(8, second + '\0')});
  load_text_overrides();
  const std::string status = first + second;
  // The two parts are 25 and 38 bytes long, so 17 blanks fill the row to 80 and show that nothing
  // of the built-in line is left behind them.
  const std::string blanks(80 - status.size(), ' ');

  // One F9 leaves the main menu and one leaves each of the two driver screens; drawing the frame
  // takes no key.
  start_headless({key::f9, key::f9, key::f9});
  draw_frame();
  EXPECT_EQ(test::row_text(25), status + blanks) << "frame";
  RunState run;
  main_menu(run);
  EXPECT_EQ(test::row_text(25), status + blanks) << "main menu";

  ASSERT_TRUE(sample::write_sample_driver_libraries(dir.path));
  LibraryHandle main_library = open_library("PTM.RES");
  ASSERT_NE(main_library, 0);
  for (auto [kind, name] :
       {std::pair{DriverKind::svga, "PTMDRV.RES"}, std::pair{DriverKind::printer, "PTMPDR.RES"}}) {
    LibraryHandle library = open_library(name);
    DriverCatalog catalog;
    ASSERT_TRUE(build_catalog(kind, library, catalog)) << name;
    driver_screen(kind, main_library, library, catalog);
    EXPECT_EQ(test::row_text(25), status + blanks) << name;
    // The blanks behind the text have to carry the inverse attribute too, so the whole row is
    // checked, not just the letters.
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(test::attr_at(column, 25), attr_inverse) << name << " column " << column;
    }
    release_catalog(catalog);
    close_library(library);
  }
  close_library(main_library);
}

// A label longer than the built-in 27 characters pushes its value to the right; one of 42 bytes
// without a zero ends at the slot's end.
TEST_F(TextsFlowTest, LongerLabelMovesItsValue) {
  const std::string longer = "    Signalton nach dem Abschluss:"; // 33 characters
  write_texts({text_entry(16, longer + '\0'), text_entry(17, std::string(42, 'L'))});
  load_text_overrides();
  start_headless({});
  const ConfigBlock block = sample::sample_block(); // beep off, startup function 2
  render_item(block, 6, attr_normal);
  // The label starts at column 4, so one of 33 characters puts its value at column 37, and the
  // 42-byte one below puts it at 46.
  EXPECT_EQ(test::cells_text(4, 8, 33), longer);
  EXPECT_EQ(test::cells_text(37, 8, 6), " NO   ");
  render_item(block, 7, attr_normal);
  EXPECT_EQ(test::cells_text(4, 9, 42), std::string(42, 'L'));
  EXPECT_EQ(test::cells_text(46, 9, 8), " OPEN   ");
}

} // namespace
} // namespace ptm
