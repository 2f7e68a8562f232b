// The texts of the second half of the table of texts (banner, titles, the fixed words, the size
// notice and the causes of a start-up that stops) replaced by "FTXT" entries of PTMINSTL.RES:
// each shows on its screen in its place, as wide as its room at most, and the rest of the
// screen stays; a cause in the line on standard error.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_block.h"
#include "console/headless.h"
#include "main/main_flow.h"
#include "model/driver_catalog.h"
#include "platform/file_causes.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "screens/defaults_editor.h"
#include "screens/driver_screen.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/texts_run.h"
#include "terminal/terminal_draw.h"
#include "texts/message_table.h"
#include "texts/text_overrides.h"

namespace ptm {
namespace {

using namespace std::literals;
using sample::Bytes;

// The screens a text of the second half shows on.
enum class Shown : std::uint8_t { main_menu, defaults, svga_screen, notice };

// Where one text is shown: its key, the screen, the place, and for a value word the setting
// and the value that show it.
struct FixedPlace {
  const char* key;
  Shown screen;
  int column;
  int row;
  bool sets = false;
  WordField setting{0};
  std::uint16_t value = 0;
};

constexpr FixedPlace places[] = {
    {"banner", Shown::main_menu, 1, 1},
    {"title.defaults", Shown::main_menu, 9, 10},
    {"title.defaults", Shown::main_menu, 60, 1},
    {"title.defaults", Shown::defaults, 60, 1},
    {"title.defaults", Shown::svga_screen, 60, 1},
    {"title.svga", Shown::main_menu, 9, 11},
    {"title.printer", Shown::main_menu, 9, 12},
    {"title.abort", Shown::main_menu, 9, 13},
    {"title.save", Shown::main_menu, 9, 14},
    {"driver.none", Shown::svga_screen, 6, 3},
    {"word.postscript", Shown::defaults, 31, 2, true, field::default_printer, 0},
    {"word.laserjet", Shown::defaults, 31, 2, true, field::default_printer, 1},
    {"word.dot_matrix", Shown::defaults, 31, 2, true, field::default_printer, 2},
    {"word.virtual", Shown::defaults, 31, 13, true, field::image_memory, 1},
    {"word.extended", Shown::defaults, 31, 13, true, field::image_memory, 2},
    {"word.expanded", Shown::defaults, 31, 13, true, field::image_memory, 3},
    {"word.extended_or_virtual", Shown::defaults, 31, 13, true, field::image_memory, 4},
    {"word.expanded_or_virtual", Shown::defaults, 31, 13, true, field::image_memory, 5},
    {"notice.size", Shown::notice, 1, 1},
    {"notice.way_out", Shown::notice, 1, 2},
};

// Returns a text that fills `room` cells, its ends marked so that a cut shows: "<##...#>".
std::string filling(int room) {
  std::string text(static_cast<std::size_t>(room), '#');
  text.front() = '<';
  text.back() = '>';
  return text;
}

class FixedTextsTest : public ::testing::Test {
protected:
  void SetUp() override { restore_default_messages(); }
  void TearDown() override {
    stop_headless();
    release_catalog(catalog);
    for (LibraryHandle* handle : {&main_library, &driver_library}) {
      if (*handle != 0) {
        close_library(*handle);
      }
      *handle = 0;
    }
    set_size_notice_words(nullptr);
    restore_default_messages();
  }

  // Writes PTMINSTL.RES with the entries `entries` and applies it.
  void load(const std::vector<sample::SampleEntry>& entries) {
    ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"), sample::build_library(entries)));
    load_text_overrides();
  }

  // Draws `place`'s screen on the screen model, left when it waits for its first key; returns
  // the `count` cells at the place. The notice gives the line of its row instead.
  std::string shown_at(const FixedPlace& place, int count) {
    switch (place.screen) {
      case Shown::main_menu: {
        RunState run;
        for (KindLibrary& drivers : run.drivers) {
          drivers.catalog_exists = true; // every row offered
        }
        start_headless({key::f9});
        (void)main_menu(run);
        break;
      }
      case Shown::defaults: {
        ConfigBlock block = sample::sample_block();
        if (place.sets) {
          write_word(block, place.setting, place.value);
        }
        start_headless({key::f9});
        defaults_editor(block);
        break;
      }
      case Shown::svga_screen:
        open_svga_catalog();
        start_headless({key::f9});
        driver_screen(DriverKind::svga, main_library, driver_library, catalog);
        break;
      case Shown::notice: {
        set_size_notice_words(size_notice_text);
        const std::string notice = size_notice(60, 20);
        const std::size_t end = notice.find('\n');
        const std::string line = place.row == 1 ? notice.substr(0, end) : notice.substr(end + 1);
        return line.substr(static_cast<std::size_t>(place.column - 1), count);
      }
    }
    stop_headless();
    return test::cells_text(place.column, place.row, count);
  }

  // Opens a PTM.RES and a driver library of two Super VGA drivers and builds their catalog.
  void open_svga_catalog() {
    if (catalog.entry_count != 0) {
      return;
    }
    ASSERT_TRUE(sample::write_file(dir.file("PTM.RES"),
                                   sample::build_library({{"TEXT", 1, Bytes{'a', 0}}})));
    ASSERT_TRUE(
        sample::write_file(dir.file("PTMDRV.RES"),
                           sample::build_library({{"GRAF", 1, sample::svga_driver("Acme One")},
                                                  {"GRAF", 2, sample::svga_driver("Acme Two")}})));
    main_library = open_library(dir.file("PTM.RES").c_str());
    driver_library = open_library(dir.file("PTMDRV.RES").c_str());
    ASSERT_TRUE(build_catalog(DriverKind::svga, driver_library, catalog));
  }

  test::TempDir dir;
  LibraryHandle main_library = 0;
  LibraryHandle driver_library = 0;
  DriverCatalog catalog;
};

// Every text of the second half has its places here, and shows there as built in.
TEST_F(FixedTextsTest, EveryTextShowsAsBuiltInWithoutEntries) {
  for (const SlotRow& row : fixed_text_table) {
    if (row.form == SlotForm::cause) {
      continue; // on standard error, below
    }
    bool placed = false;
    for (const FixedPlace& place : places) {
      placed = placed || slot_of_key(place.key) == row.number;
    }
    EXPECT_TRUE(placed) << row.key << " has no place in this test";
  }
  for (const FixedPlace& place : places) {
    const int n = slot_of_key(place.key);
    const std::string built_in = n == slot::banner ? banner_text()
                                 : n == slot::notice_size
                                     ? "ptminstl needs a terminal of 80x24; this one is 60x20."
                                     : std::string(built_in_text(n));
    EXPECT_EQ(shown_at(place, static_cast<int>(built_in.size())), built_in)
        << place.key << " at " << place.column << "," << place.row;
  }
}

// Each text replaced by a text as wide as its room shows whole in its place, with the cells
// behind it as before; a text one cell wider is passed over, and the built-in one shows.
TEST_F(FixedTextsTest, EachReplacedTextShowsInItsPlaceAndFitsItsRoom) {
  for (const FixedPlace& place : places) {
    SCOPED_TRACE(std::string(place.key) + " at " + std::to_string(place.column) + "," +
                 std::to_string(place.row));
    const int n = slot_of_key(place.key);
    const int room = text_room(n);
    ASSERT_GT(room, 0);
    const int behind = place.screen == Shown::notice ? 0 : 81 - place.column - room;
    restore_default_messages();
    const std::string before = shown_at(place, room + behind);
    const std::string text = filling(room);
    load({test::text_entry(static_cast<std::uint32_t>(n), text + '\0', "FTXT")});
    EXPECT_EQ(shown_at(place, room), text);
    if (behind > 0) {
      EXPECT_EQ(shown_at(place, room + behind).substr(static_cast<std::size_t>(room)),
                before.substr(static_cast<std::size_t>(room)));
    }
    restore_default_messages();
    load({test::text_entry(static_cast<std::uint32_t>(n), filling(room + 1) + '\0', "FTXT")});
    EXPECT_EQ(shown_at(place, room + behind), before);
  }
}

// The banner and the notice take their numbers in place of their %d, as the built-in texts do;
// a conversion they do not expand is shown as it stands, never read as a format.
TEST_F(FixedTextsTest, NumbersGoInPlaceOfTheirConversions) {
  load({test::text_entry(slot::banner, "Version %d.%d %s %x%%\0"sv, "FTXT"),
        test::text_entry(slot::notice_size, "%dx%d > %dx%d %d\0"sv, "FTXT")});
  EXPECT_EQ(shown_at(places[0], 19), "Version 1.1 %s %x% ");
  set_size_notice_words(size_notice_text);
  EXPECT_EQ(size_notice(60, 20), "80x24 > 60x20 %d\nMake it larger, or press Ctrl+C to quit.");
}

// The causes of a start-up that stops, in the line on standard error: as built in, the words of
// today, number words included; replaced, each detail in place of its %s, in order, and the
// code page 437 bytes as UTF-8; a %s past the details stays, and a system's cause is its own.
TEST_F(FixedTextsTest, CausesTakeTheirDetailsInPlaceOfTheirConversions) {
  FileProblem missing = file_problem(FileCause::missing);
  missing.directory = "/srv/ptm";
  FileProblem several = file_problem(FileCause::several);
  several.matches = {"ptm.exe", "Ptm.Exe"};
  const FileProblem read_only = file_problem(FileCause::read_only);
  const FileProblem looping = system_problem(ELOOP, ".");
  EXPECT_EQ(exe_problem_text(missing), "PTM.EXE: no such file in /srv/ptm");
  EXPECT_EQ(exe_problem_text(several), "PTM.EXE: two files match: ptm.exe, Ptm.Exe");
  EXPECT_EQ(terminal_refusal_text(TerminalRefusal::no_tty, "No such device"),
            "cannot open the terminal /dev/tty: No such device");
  EXPECT_EQ(terminal_refusal_text(TerminalRefusal::no_cursor, "dumb"),
            "cannot use the terminal type dumb: it cannot place the cursor");
  load({test::text_entry(slot::cause_missing, "fehlt in %s\0"sv, "FTXT"),
        test::text_entry(slot::cause_several, "%s Namen: %s\0"sv, "FTXT"),
        test::text_entry(slot::cause_read_only, "nur lesbar %s %%\0"sv, "FTXT"),
        test::text_entry(slot::cause_no_cursor, "%s ohne Cursor \x81\0"sv, "FTXT")});
  EXPECT_EQ(exe_problem_text(missing), "PTM.EXE: fehlt in /srv/ptm");
  EXPECT_EQ(exe_problem_text(several), "PTM.EXE: 2 Namen: ptm.exe, Ptm.Exe");
  EXPECT_EQ(exe_problem_text(read_only), "PTM.EXE: nur lesbar %s %");
  EXPECT_EQ(exe_problem_text(looping), file_problem_text("PTM.EXE", looping));
  EXPECT_EQ(terminal_refusal_text(TerminalRefusal::no_cursor, "dumb"), "dumb ohne Cursor \u00FC");
  EXPECT_EQ(terminal_refusal_text(TerminalRefusal::unknown_type, "dumb"),
            "cannot use the terminal type dumb");
}

} // namespace
} // namespace ptm
