// The driver screen on the screen model: both layouts, the cursor and the mark, paging of long
// catalogs, and what F9 and F10 leave in PTM.RES.
#include <gtest/gtest.h>

#include <functional>

#include "console/headless.h"
#include "sample/sample_drivers.h"
#include "screens/driver_screen.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using sample::Bytes;
using sample::SampleEntry;

// Whether the `count` cells from `column`, `row` of `frame` all have `attribute`.
bool all_attr(const ScreenModel& frame, int column, int row, int count, std::uint8_t attribute) {
  // Columns and rows count from 1 but the cell array from 0: column 4 with a count of 32 reads
  // indexes 3 to 34.
  for (int c = column - 1; c < column - 1 + count; ++c) {
    if (frame.cells[row - 1][c].attr != attribute) {
      return false;
    }
  }
  return true;
}

// Whether two frames hold the same characters and attributes in every cell.
bool same_cells(const ScreenModel& a, const ScreenModel& b) {
  for (int r = 0; r < screen_rows; ++r) {
    for (int c = 0; c < screen_columns; ++c) {
      if (a.cells[r][c].ch != b.cells[r][c].ch || a.cells[r][c].attr != b.cells[r][c].attr) {
        return false;
      }
    }
  }
  return true;
}

// The 32 cells of an entry: mark, space and the name in 30 cells.
std::string entry_text(const std::string& name, bool marked) {
  // Cutting the name to 30 characters keeps the text within 32, so the padding length below cannot
  // go negative and wrap to a huge unsigned value.
  std::string text = std::string(marked ? "\xF0" : " ") + " " + name.substr(0, 30);
  return text + std::string(32 - text.size(), ' ');
}

// Returns `count` made-up driver names "Model 01", "Model 02", ...
std::vector<std::string> model_names(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    // The zero gives the names below ten the width of the others: 9 becomes "Model 09", 10 stays
    // "Model 10". Tests that build a name from a bare number rely on that number having two
    // digits.
    names.push_back((i < 10 ? "Model 0" : "Model ") + std::to_string(i));
  }
  return names;
}

// A test calls prepare() and then run(), which may be repeated on the same open libraries to act
// as a later visit. A test that prepares again must call close_all() first, because prepare()
// overwrites the handles and the catalog.
class DriverScreenTest : public ::testing::Test {
protected:
  void SetUp() override { restore_default_messages(); }

  void TearDown() override { close_all(); }

  // Detaches the backend, closes the libraries and releases the catalog.
  void close_all() {
    stop_headless();
    release_catalog(catalog);
    for (LibraryHandle* handle : {&main_library, &driver_library}) {
      if (*handle != 0) {
        close_library(*handle);
      }
      *handle = 0;
    }
  }

  // Writes and opens PTM.RES with `installed` as the installed driver of `kind` ("" for none)
  // and a driver library of a text and the drivers `names` (ids 1, 2, ...), and builds the
  // catalog.
  void prepare(DriverKind kind, const std::vector<std::string>& names,
               const std::string& installed) {
    // Set before the entries are built: driver() chooses the format from this member, not from the
    // parameter that hides it here.
    this->kind = kind;
    const bool svga = kind == DriverKind::svga;
    const char* type = svga ? "GRAF" : "PDRV";
    // Besides being an entry the catalog has to skip, the text takes place 0, so the size of the
    // vector gives the first driver id 1, the second id 2 and so on.
    std::vector<SampleEntry> drivers = {{"TEXT", 0, Bytes{'n', 'o', 't', 0}}};
    for (const std::string& name : names) {
      drivers.push_back({type, std::uint32_t(drivers.size()), driver(name)});
    }
    std::vector<SampleEntry> main_entries = {{"TEXT", 1, Bytes{'a', 0}}};
    if (!installed.empty()) {
      // An installed Super VGA driver is stored as GRAF/255, whatever id it has in the driver
      // library; the printer driver gets id 0.
      main_entries.push_back({type, svga ? 255u : 0u, driver(installed)});
    }
    ASSERT_TRUE(sample::write_file(dir.file("PTM.RES"), sample::build_library(main_entries)));
    ASSERT_TRUE(sample::write_file(dir.file("DRIVERS.RES"), sample::build_library(drivers)));
    main_library = open_library(dir.file("PTM.RES").c_str());
    driver_library = open_library(dir.file("DRIVERS.RES").c_str());
    ASSERT_TRUE(build_catalog(kind, driver_library, catalog));
  }

  Bytes driver(const std::string& name) const {
    return kind == DriverKind::svga ? sample::svga_driver(name) : sample::printer_driver(name);
  }

  // Runs the screen with `keys` and then F9, keeping the screen at every key read in frames;
  // `at_key_read`, when given, runs at each read.
  void run(std::vector<KeyCode> keys, std::function<void()> at_key_read = {}) {
    // Ends scripts that do not leave the screen themselves. With no message to answer, it stays
    // unread when `keys` already holds an F9 or F10. A script of n cursor or Enter keys therefore
    // yields n + 1 frames, the first one showing the screen before any key.
    keys.push_back(key::f9);
    start_headless(std::move(keys), recording(std::move(at_key_read)));
    driver_screen(kind, main_library, driver_library, catalog);
    EXPECT_FALSE(headless_stats().ran_dry);
  }

  // Each run starts a new list, so after a second run index 0 is the first screen of the second
  // visit.
  static const std::vector<ScreenModel>& frames() { return headless_stats().frames; }

  // Returns whether `frame` shows entry text `name` at `column`, `row` in `attribute`.
  static bool shows(const ScreenModel& frame, int column, int row, const std::string& name,
                    bool marked, std::uint8_t attribute) {
    // All 32 cells are compared, padding included, so leftovers of a longer name or an inverse bar
    // that is too short count as a mismatch.
    return test::cells_text(frame, column, row, 32) == entry_text(name, marked) &&
           all_attr(frame, column, row, 32, attribute);
  }

  Bytes ptm_res() const { return sample::read_file(dir.file("PTM.RES")); }

  test::TempDir dir;
  DriverKind kind = DriverKind::svga;
  LibraryHandle main_library = 0;
  LibraryHandle driver_library = 0;
  DriverCatalog catalog;
};

TEST_F(DriverScreenTest, SuperVgaLayoutInTwoColumns) {
  // The installed name differs from the catalog's "Kestrel Prism 640" in case alone, and the entry
  // must still be found and marked.
  prepare(DriverKind::svga, sample::sample_svga_names(), "kestrel PRISM 640");
  std::string golden = "not checked"; // the callback must have run
  run({key::up, key::up}, [&] {
    // The frame is stored before the callback runs, so a size of 3 means the third key is being
    // asked for and both Ups have been drawn.
    if (frames().size() == 3) {
      golden = test::check_golden("driver_svga_screen");
    }
  });
  EXPECT_EQ(golden, "");
  const ScreenModel& first = frames()[0];
  EXPECT_TRUE(shows(first, 4, 3, "None", false, attr_normal));
  EXPECT_TRUE(shows(first, 4, 22, "Sable Vantage 1024", false, attr_normal));
  EXPECT_TRUE(shows(first, 44, 3, "Tamarind Hue 800", false, attr_normal));
  // Entry 11, counting "None" as 0, stands in row 3 + 11 = 14. Two Ups take the cursor to row 12
  // while the mark stays here.
  EXPECT_TRUE(shows(first, 4, 14, "Kestrel Prism 640", true, attr_inverse));
  EXPECT_TRUE(shows(frames()[2], 4, 12, "Ironbark Mosaic 1024", false, attr_inverse));
  EXPECT_TRUE(shows(frames()[2], 4, 14, "Kestrel Prism 640", true, attr_normal));
}

TEST_F(DriverScreenTest, PrinterLayoutInOneColumn) {
  prepare(DriverKind::printer, sample::sample_printer_names(), "Corvid LaserPage 4");
  std::string golden = "not checked"; // the callback must have run
  run({}, [&] { golden = test::check_golden("driver_printer_screen"); });
  EXPECT_EQ(golden, "");
  const ScreenModel& first = frames()[0];
  EXPECT_TRUE(shows(first, 4, 6, "Corvid LaserPage 4", true, attr_inverse));
  // Indexes 5 and 3 are row 6, column 4: the mark is checked here as a character code.
  EXPECT_EQ(first.cells[5][3].ch, 0xF0);
  EXPECT_TRUE(shows(first, 4, 8, "Fennel ColorJet", false, attr_normal));
  EXPECT_EQ(test::cells_text(first, 1, 9, 80), std::string(80, ' '));
}

TEST_F(DriverScreenTest, TwentyOneEntriesPutTheLastAtTheTopOfTheSecondColumn) {
  // "None" and 20 names make entries 0 to 20. A column holds 20 of them in rows 3 to 22, so entry
  // 19 ends the first and entry 20 opens the second.
  prepare(DriverKind::svga, model_names(20), "");
  run(std::vector<KeyCode>(20, key::down));
  ASSERT_EQ(frames().size(), 21u);
  EXPECT_TRUE(shows(frames()[19], 4, 22, "Model 19", false, attr_inverse));
  EXPECT_TRUE(shows(frames()[20], 44, 3, "Model 20", false, attr_inverse));
  EXPECT_TRUE(shows(frames()[20], 4, 22, "Model 19", false, attr_normal));
  EXPECT_EQ(entry_position(DriverKind::svga, 20).column, 44);
  EXPECT_EQ(entry_position(DriverKind::svga, 20).row, 3);
}

TEST_F(DriverScreenTest, UpAndDownWrapAroundInBothLayouts) {
  for (DriverKind k : {DriverKind::svga, DriverKind::printer}) {
    prepare(k, {"One", "Two"}, "");
    // With entries 0 to 2 and the cursor starting on 0, Up wraps to 2 (row 5), Down wraps back to
    // 0 (row 3) and the next Down reaches 1 (row 4).
    run({key::up, key::down, key::down});
    ASSERT_EQ(frames().size(), 4u);
    EXPECT_TRUE(shows(frames()[0], 4, 3, "None", true, attr_inverse));
    EXPECT_TRUE(shows(frames()[1], 4, 5, "Two", false, attr_inverse));
    EXPECT_TRUE(shows(frames()[2], 4, 3, "None", true, attr_inverse));
    EXPECT_TRUE(shows(frames()[3], 4, 4, "One", false, attr_inverse));
    close_all();
  }
}

TEST_F(DriverScreenTest, OnlyNoneStaysUnderTheCursorAndF10RemovesTheInstalledDriver) {
  prepare(DriverKind::printer, {}, "Gone Away");
  ASSERT_EQ(catalog.entry_count, 1);
  // With a single entry, both wraps lead from 0 back to 0, so the cursor must not leave "None".
  run({key::up, key::down, key::f10});
  for (const ScreenModel& frame : frames()) {
    EXPECT_TRUE(shows(frame, 4, 3, "None", true, attr_inverse));
  }
  EXPECT_EQ(headless_stats().bells, 0);
  EXPECT_EQ(find_installed_driver(kind, main_library, catalog), 0);
  EntryHeader found;
  // Asks for the first PDRV entry of any id, which is stricter than looking for id 0; the text
  // entry beside it must survive.
  EXPECT_FALSE(find_nth_entry(main_library, "PDRV", 0, found));
  EXPECT_TRUE(find_entry(main_library, "TEXT", 1, found));
}

TEST_F(DriverScreenTest, EnterMovesTheMarkAndOnTheMarkedEntryChangesNothing) {
  prepare(DriverKind::svga, {"One", "Two", "Three"}, "Two");
  // The cursor starts on the installed "Two", so the first Enter hits the entry already marked.
  // Down and the second Enter then move the mark to "Three".
  run({key::enter, key::down, key::enter});
  ASSERT_EQ(frames().size(), 4u);
  EXPECT_TRUE(same_cells(frames()[0], frames()[1]));
  EXPECT_TRUE(shows(frames()[3], 4, 5, "Two", false, attr_normal));
  EXPECT_TRUE(shows(frames()[3], 4, 6, "Three", true, attr_inverse));
}

TEST_F(DriverScreenTest, F9WritesNothingAndTheNextVisitMarksTheInstalledDriver) {
  prepare(DriverKind::svga, {"One", "Two", "Three"}, "Two");
  const Bytes before = ptm_res();
  // Enter moves the mark on the screen without touching the file, so leaving with F9 drops the
  // choice.
  run({key::down, key::enter, key::f9});
  EXPECT_EQ(ptm_res(), before);
  run({});
  EXPECT_TRUE(shows(frames()[0], 4, 5, "Two", true, attr_inverse));
  EXPECT_TRUE(shows(frames()[0], 4, 6, "Three", false, attr_normal));
}

TEST_F(DriverScreenTest, F10InstallsTheMarkedDriverAndTheNextVisitMarksIt) {
  prepare(DriverKind::svga, {"One", "Two", "Three"}, "Two");
  run({key::down, key::enter, key::f10});
  EXPECT_EQ(headless_stats().bells, 0);
  // The wait text is still on the status line, so no error message has replaced it.
  EXPECT_EQ(test::cells_text(1, 25, 8), "Wait... ");
  run({});
  EXPECT_TRUE(shows(frames()[0], 4, 6, "Three", true, attr_inverse));
}

TEST_F(DriverScreenTest, InstalledDriverMissingFromTheCatalogMarksNoneAndF10RemovesIt) {
  prepare(DriverKind::svga, {"One"}, "Elsewhere");
  // F10 acts on the mark even when no key has moved it: "None" is marked because "Elsewhere" is
  // not in the catalog, so the installed entry goes.
  run({key::f10});
  EXPECT_TRUE(shows(frames()[0], 4, 3, "None", true, attr_inverse));
  EntryHeader found;
  EXPECT_FALSE(find_entry(main_library, "GRAF", 255, found));
}

// Paging: the page that holds the cursor is drawn as the first page is, and nothing reaches
// beyond column 80 or onto the status line.
TEST_F(DriverScreenTest, LongCatalogsAreShownAPageAtATime) {
  const struct {
    DriverKind kind;
    int drivers;
    std::initializer_list<KeyCode> keys;
    int frame; // the frame that shows the last entry on the second page
    int column;
    int row;
    const char* first_on_page;
  } cases[] = {
      {DriverKind::svga, 44, {key::up, key::down}, 1, 4, 7, "Model 40"},
      {DriverKind::printer, 29, {key::up, key::down}, 1, 4, 10, "Model 22"},
  };
  for (const auto& c : cases) {
    prepare(c.kind, model_names(c.drivers), "");
    // Up wraps from "None" to the last entry and so turns to the second page; Down wraps back to
    // the first.
    run(c.keys);
    ASSERT_EQ(frames().size(), 3u);
    const ScreenModel& first = frames()[0];
    const ScreenModel& second = frames()[c.frame];
    const std::string last = "Model " + std::to_string(c.drivers);
    EXPECT_TRUE(shows(second, c.column, c.row, last, false, attr_inverse)) << c.drivers;
    EXPECT_TRUE(shows(second, 4, 3, c.first_on_page, false, attr_normal)) << c.drivers;
    // The first page had entries in this row and in the second Super VGA column, so blanks here
    // and below show that turning the page erases them.
    EXPECT_EQ(test::cells_text(second, 1, c.row + 1, 80), std::string(80, ' ')) << c.drivers;
    EXPECT_EQ(test::cells_text(second, 44, 3, 37), std::string(37, ' ')) << c.drivers;
    EXPECT_TRUE(shows(frames()[2], 4, 3, "None", true, attr_inverse)) << c.drivers;
    EXPECT_TRUE(same_cells(first, frames()[2]));
    for (const ScreenModel& frame : frames()) {
      EXPECT_EQ(test::cells_text(frame, 1, 25, 80), test::cells_text(first, 1, 25, 80));
      EXPECT_TRUE(all_attr(frame, 1, 25, 80, attr_inverse));
    }
    close_all();
  }
}

TEST_F(DriverScreenTest, AnEntryOnTheSecondPageCanBeMarkedAndInstalled) {
  prepare(DriverKind::printer, model_names(29), "");
  run({key::up, key::enter, key::f10});
  // The second visit must open on the page of the installed driver, not on the first: entry 29
  // appears in row 10 before any key is pressed.
  run({});
  EXPECT_TRUE(shows(frames()[0], 4, 10, "Model 29", true, attr_inverse));
}

} // namespace
} // namespace ptm
