// The driver screens reached from the main menu of a whole run on the headless screen: which
// driver rows are offered, and what F2/F3, F10 there and F9 at the menu leave in the files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "console/headless.h"
#include "main/main_flow.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/installer_run.h"
#include "support/screen_text.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using sample::Bytes;

class DriverMenuTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::capture_stdout();
    restore_default_messages();
    ASSERT_TRUE(sample::make_sample_directory(dir.path, {}));
  }
  void TearDown() override {
    stop_headless();
    test::stop_capturing_stdout();
  }
  // Runs the installer with `keys`; returns the exit status.
  int run(std::vector<KeyCode> keys) {
    const int status = test::run_installer_headless(std::move(keys), recording());
    EXPECT_FALSE(headless_stats().ran_dry);
    return status;
  }
  Bytes file(const char* name) const { return sample::read_file(dir.file(name)); }
  void remove(const char* name) const { ASSERT_EQ(std::remove(dir.file(name).c_str()), 0); }

  test::TempDir dir;
};

TEST_F(DriverMenuTest, DemoOffersBothDriverRows) {
  EXPECT_EQ(run({key::f9}), exit_aborted);
  ASSERT_EQ(headless_stats().frames.size(), 1u);
  const ScreenModel& menu = headless_stats().frames[0];
  EXPECT_EQ(test::cells_text(menu, 4, 11, 23), " F2: SUPER VGA DRIVERS ");
  EXPECT_EQ(test::cells_text(menu, 4, 12, 23), " F3: PRINTER DRIVERS   ");
  EXPECT_EQ(menu.cells[10][3].attr, attr_bright);
  EXPECT_EQ(menu.cells[11][8].attr, attr_normal);
}

TEST_F(DriverMenuTest, DriverRowsAreOfferedOnlyWhenTheirCatalogExists) {
  const struct {
    const char* removed;     // a file taken away, or nullptr
    const char* read_only;   // a file nobody may write (root neither), or nullptr
    bool empty_svga_library; // PTMDRV.RES holds no entries
    bool row_11;
    bool row_12;
  } cases[] = {
      {"PTM.RES", nullptr, false, false, false},   {"PTMDRV.RES", nullptr, false, false, true},
      {"PTMPDR.RES", nullptr, false, true, false}, {nullptr, nullptr, true, false, true},
      {nullptr, "PTM.RES", false, false, false},   {nullptr, "PTMDRV.RES", false, false, true},
      {nullptr, "PTMPDR.RES", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read_only != nullptr ? c.read_only : "");
    ASSERT_TRUE(sample::make_sample_directory(dir.path, {}));
    if (c.removed != nullptr) {
      remove(c.removed);
    }
    if (c.read_only != nullptr) {
      ASSERT_EQ(chmod(dir.file(c.read_only).c_str(), 0444), 0);
    }
    if (c.empty_svga_library) {
      ASSERT_TRUE(sample::write_file(dir.file("PTMDRV.RES"), sample::build_library({})));
    }
    // Where a catalog is absent F2 or F3 only redraws the menu and the first F9 aborts; else
    // the first F9 leaves the driver screen and the second aborts.
    EXPECT_EQ(run({key::f3, key::f9, key::f9}), exit_aborted);
    EXPECT_EQ(headless_stats().frames.size(), c.row_12 ? 3u : 2u) << c.removed;
    EXPECT_EQ(run({key::f2, key::f9, key::f9}), exit_aborted);
    EXPECT_EQ(headless_stats().frames.size(), c.row_11 ? 3u : 2u) << c.removed;
    const ScreenModel& menu = headless_stats().frames[0];
    const std::string blank(23, ' ');
    EXPECT_EQ(test::cells_text(menu, 4, 11, 23) != blank, c.row_11) << c.removed;
    EXPECT_EQ(test::cells_text(menu, 4, 12, 23) != blank, c.row_12) << c.removed;
    EXPECT_EQ(test::cells_text(menu, 4, 13, 23), " F9: ABORT             ");
    if (c.read_only != nullptr) {
      ASSERT_EQ(chmod(dir.file(c.read_only).c_str(), 0644), 0);
    }
  }
}

TEST_F(DriverMenuTest, InstalledDriverStaysWhenTheMenuAborts) {
  const Bytes exe_before = file("PTM.EXE");
  // Kestrel Prism 640 is installed; Down and Enter mark the next one, F10 installs it.
  EXPECT_EQ(run({key::f2, key::down, key::enter, key::f10, key::f9}), exit_aborted);
  EXPECT_EQ(file("PTM.EXE"), exe_before);
  EXPECT_EQ(sample::library_entry_data(file("PTM.RES"), "GRAF", 255),
            sample::svga_driver("Larch Quartz 1024"));
  EXPECT_EQ(test::captured_stdout(), "Aborted\r\n");
  EXPECT_EQ(headless_stats().bells, 0);
}

TEST_F(DriverMenuTest, NoneOnThePrinterScreenRemovesThePrinterDriver) {
  // Bramble Inkline 24 is entry 2; two Ups reach "None".
  EXPECT_EQ(run({key::f3, key::up, key::up, key::enter, key::f10, key::f10}), exit_saved);
  const Bytes library = file("PTM.RES");
  EXPECT_TRUE(sample::library_entry_data(library, "PDRV", 0).empty());
  EXPECT_EQ(sample::library_entry_data(library, "GRAF", 255),
            sample::svga_driver("Kestrel Prism 640"));
  EXPECT_EQ(test::captured_stdout(), "PTM.EXE updated.\r\n");
}

TEST_F(DriverMenuTest, DriverScreenReturnsToTheMainMenu) {
  EXPECT_EQ(run({key::f2, key::f9, key::f9}), exit_aborted);
  ASSERT_EQ(headless_stats().frames.size(), 3u);
  EXPECT_EQ(test::cells_text(headless_stats().frames[1], 4, 3, 32),
            "  None                          ");
  EXPECT_EQ(test::cells_text(headless_stats().frames[2], 4, 11, 23), " F2: SUPER VGA DRIVERS ");
}

} // namespace
} // namespace ptm
