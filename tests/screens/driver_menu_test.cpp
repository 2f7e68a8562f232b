// The driver screens reached from the main menu of a whole run on the headless screen: which
// driver rows are offered, and what F2/F3, F10 there and F9 at the menu leave in the files.
#include <gtest/gtest.h>

#include "console/backend.h"
#include "main/main_flow.h"
#include "main/message_table.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using sample::Bytes;

std::string captured;
void capture(const char* bytes, std::size_t count) {
  captured.append(bytes, count);
}

// A keyboard from a script that keeps a copy of the screen each time a key is asked for, so
// the tests can look at the menus the run showed; it answers F9 once the script runs out.
struct Recorder {
  std::vector<KeyCode> keys;
  std::size_t next = 0;
  std::vector<ScreenModel> frames;
  int bells = 0;
};
Recorder recorder;

// Keeps the screen and answers the next scripted key (F9 when there is none).
KeyCode recorded_wait() {
  recorder.frames.push_back(screen_model());
  return recorder.next < recorder.keys.size() ? recorder.keys[recorder.next++] : key::f9;
}
void recorded_present() {}
void recorded_bell() {
  ++recorder.bells;
}
void recorded_release() {}
const ConsoleBackend recording_backend = {recorded_wait, recorded_present, recorded_bell,
                                          recorded_release};

// Stands in for the terminal: a blank screen and the recording keyboard.
bool open_recording(std::string&) {
  reset_screen_model();
  attach_backend(&recording_backend);
  return true;
}

// The text of `count` cells from `column`, `row` of `frame` (counted from 1).
std::string cells(const ScreenModel& frame, int column, int row, int count) {
  std::string out;
  for (int c = column - 1; c < column - 1 + count; ++c) {
    out += static_cast<char>(frame.cells[row - 1][c].ch);
  }
  return out;
}

class DriverMenuTest : public ::testing::Test {
protected:
  void SetUp() override {
    captured.clear();
    set_stdout_sink(capture);
    restore_default_messages();
    ASSERT_TRUE(sample::make_sample_directory(dir.path, {}));
  }
  void TearDown() override {
    attach_backend(nullptr);
    set_stdout_sink(nullptr);
  }
  // Runs the installer with `keys`; returns the exit status.
  int run(std::vector<KeyCode> keys) {
    recorder = Recorder{};
    recorder.keys = std::move(keys);
    return run_installer(open_recording);
  }
  Bytes file(const char* name) const { return sample::read_file(dir.file(name)); }
  void remove(const char* name) const { ASSERT_EQ(std::remove(dir.file(name).c_str()), 0); }

  test::TempDir dir;
};

TEST_F(DriverMenuTest, DemoOffersBothDriverRows) {
  EXPECT_EQ(run({key::f9}), exit_aborted);
  ASSERT_EQ(recorder.frames.size(), 1u);
  const ScreenModel& menu = recorder.frames[0];
  EXPECT_EQ(cells(menu, 4, 11, 23), " F2: SUPER VGA DRIVERS ");
  EXPECT_EQ(cells(menu, 4, 12, 23), " F3: PRINTER DRIVERS   ");
  EXPECT_EQ(menu.cells[10][3].attr, attr_bright);
  EXPECT_EQ(menu.cells[11][8].attr, attr_normal);
}

TEST_F(DriverMenuTest, DriverRowsAreOfferedOnlyWhenTheirCatalogExists) {
  const struct {
    const char* removed;     // a file taken away, or nullptr
    bool empty_svga_library; // PTMDRV.RES holds no entries
    bool row_11;
    bool row_12;
  } cases[] = {
      {"PTM.RES", false, false, false},
      {"PTMDRV.RES", false, false, true},
      {"PTMPDR.RES", false, true, false},
      {nullptr, true, false, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(sample::make_sample_directory(dir.path, {}));
    if (c.removed != nullptr) {
      remove(c.removed);
    }
    if (c.empty_svga_library) {
      ASSERT_TRUE(sample::write_file(dir.file("PTMDRV.RES"), sample::build_library({})));
    }
    // Where a catalog is absent F2 or F3 only redraws the menu and the first F9 aborts; else
    // the first F9 leaves the driver screen and the second aborts.
    EXPECT_EQ(run({key::f3, key::f9, key::f9}), exit_aborted);
    EXPECT_EQ(recorder.frames.size(), c.row_12 ? 3u : 2u) << c.removed;
    EXPECT_EQ(run({key::f2, key::f9, key::f9}), exit_aborted);
    EXPECT_EQ(recorder.frames.size(), c.row_11 ? 3u : 2u) << c.removed;
    const ScreenModel& menu = recorder.frames[0];
    const std::string blank(23, ' ');
    EXPECT_EQ(cells(menu, 4, 11, 23) != blank, c.row_11) << c.removed;
    EXPECT_EQ(cells(menu, 4, 12, 23) != blank, c.row_12) << c.removed;
    EXPECT_EQ(cells(menu, 4, 13, 23), " F9: ABORT             ");
  }
}

TEST_F(DriverMenuTest, InstalledDriverStaysWhenTheMenuAborts) {
  const Bytes exe_before = file("PTM.EXE");
  // Kestrel Prism 640 is installed; Down and Enter mark the next one, F10 installs it.
  EXPECT_EQ(run({key::f2, key::down, key::enter, key::f10, key::f9}), exit_aborted);
  EXPECT_EQ(file("PTM.EXE"), exe_before);
  EXPECT_EQ(sample::library_entry_data(file("PTM.RES"), "GRAF", 255),
            sample::svga_driver("Larch Quartz 1024"));
  EXPECT_EQ(captured, "Aborted\r\n");
  EXPECT_EQ(recorder.bells, 0);
}

TEST_F(DriverMenuTest, NoneOnThePrinterScreenRemovesThePrinterDriver) {
  // Bramble Inkline 24 is entry 2; two Ups reach "None".
  EXPECT_EQ(run({key::f3, key::up, key::up, key::enter, key::f10, key::f10}), exit_saved);
  const Bytes library = file("PTM.RES");
  EXPECT_TRUE(sample::library_entry_data(library, "PDRV", 0).empty());
  EXPECT_EQ(sample::library_entry_data(library, "GRAF", 255),
            sample::svga_driver("Kestrel Prism 640"));
  EXPECT_EQ(captured, "PTM.EXE updated.\r\n");
}

TEST_F(DriverMenuTest, DriverScreenReturnsToTheMainMenu) {
  EXPECT_EQ(run({key::f2, key::f9, key::f9}), exit_aborted);
  ASSERT_EQ(recorder.frames.size(), 3u);
  EXPECT_EQ(cells(recorder.frames[1], 4, 3, 32), "  None                          ");
  EXPECT_EQ(cells(recorder.frames[2], 4, 11, 23), " F2: SUPER VGA DRIVERS ");
}

} // namespace
} // namespace ptm
