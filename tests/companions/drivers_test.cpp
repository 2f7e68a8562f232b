// ptmcfg drivers: the catalog of a kind in screen order with the installed driver marked as the
// driver screen marks it, and the cases where the installer offers no driver screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "companion_run.h"
#include "console/memory.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using sample::SampleEntry;
using test::CompanionRun;

class DriversTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(test::write_installation(dir.path, sample::sample_block())); }
  void TearDown() override { fail_allocation_at(0); }

  // Replaces the library `name` with one holding `entries`.
  void library(const std::string& name, const std::vector<SampleEntry>& entries) {
    ASSERT_TRUE(sample::write_file(dir.file(name), sample::build_library(entries)));
  }

  test::TempDir dir;
};

TEST_F(DriversTest, TheCatalogInScreenOrderWithTheInstalledOneMarked) {
  const CompanionRun svga = test::run_ptmcfg({"drivers", "svga"});
  EXPECT_EQ(svga.status, 0) << svga.err;
  std::string expected = "  None\n";
  for (const std::string& name : sample::sample_svga_names()) {
    expected += (name == "Kestrel Prism 640" ? "* " : "  ") + name + "\n";
  }
  EXPECT_EQ(svga.out, expected);
  const CompanionRun printer = test::run_ptmcfg({"drivers", "printer"});
  EXPECT_EQ(printer.out, "  None\n  Acme DotWriter 9\n* Bramble Inkline 24\n"
                         "  Corvid LaserPage 4\n  Dunmore Plotline\n  Fennel ColorJet\n");
  EXPECT_EQ(printer.err, "");
}

TEST_F(DriversTest, JsonHoldsTheNamesAndTheInstalledIndex) {
  library("PTMPDR.RES", {{"PDRV", 1, sample::printer_driver("Z\x81rich \"9\"")},
                         {"PDRV", 2, sample::printer_driver("Bramble Inkline 24")}});
  const CompanionRun run = test::run_ptmcfg({"drivers", "printer", "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "{\n  \"drivers\": [\"None\", \"Z\u00FCrich \\\"9\\\"\", \"Bramble Inkline "
                     "24\"],\n  \"installed\": 2\n}\n");
}

TEST_F(DriversTest, NamesAreMatchedAsTheScreenMatchesThem) {
  // The installed name differs in the case of ASCII letters only: it is recognised; the first
  // of two names equal but for case is marked.
  library("PTM.RES", {{"GRAF", 255, sample::svga_driver("ACME superview")}});
  library("PTMDRV.RES", {{"GRAF", 1, sample::svga_driver("Acme SuperView")},
                         {"GRAF", 2, sample::svga_driver("acme superview")},
                         {"PDRV", 3, sample::printer_driver("Acme SuperView")}});
  EXPECT_EQ(test::run_ptmcfg({"drivers", "svga"}).out,
            "  None\n* Acme SuperView\n  acme superview\n");
  // Nothing installed, or a driver no longer on offer: "None" is marked.
  library("PTM.RES", {{"GRAF", 254, sample::svga_driver("Acme SuperView")}});
  EXPECT_EQ(test::run_ptmcfg({"drivers", "svga"}).out,
            "* None\n  Acme SuperView\n  acme superview\n");
  // A library of the other kind's drivers only: its catalog holds "None" alone.
  library("PTMPDR.RES", {{"GRAF", 1, sample::svga_driver("Acme SuperView")}});
  EXPECT_EQ(test::run_ptmcfg({"drivers", "printer"}).out, "* None\n");
}

TEST_F(DriversTest, WhereTheInstallerOffersNoScreenItSaysSo) {
  const std::string svga_none = "ptmcfg: the installer offers no Super VGA drivers: ";
  const std::string printer_none = "ptmcfg: the installer offers no printer drivers: ";
  const struct {
    const char* what;
    const char* remove;
    const char* empty;
    const char* kind;
    std::string err;
  } cases[] = {
      {"no PTM.RES", "PTM.RES", nullptr, "svga",
       svga_none + "PTM.RES is missing, cannot be opened for writing or is not a library\n"},
      {"no PTMPDR.RES", "PTMPDR.RES", nullptr, "printer",
       printer_none + "PTMPDR.RES is missing, cannot be opened for writing or is not a library\n"},
      {"an empty PTMDRV.RES", nullptr, "PTMDRV.RES", "svga",
       svga_none + "PTMDRV.RES holds no entries\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(test::write_installation(dir.path, sample::sample_block()));
    if (c.remove != nullptr) {
      ASSERT_EQ(::unlink(dir.file(c.remove).c_str()), 0);
    }
    if (c.empty != nullptr) {
      library(c.empty, {});
    }
    const sample::Bytes main_library = sample::read_file(dir.file("PTM.RES"));
    // install says so exactly as drivers does, before it looks at the name, and writes nothing.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"drivers", c.kind},
                                                 {"install", c.kind, "None"},
                                                 {"install", "-n", c.kind, "no such driver"}}) {
      const CompanionRun run = test::run_ptmcfg(args);
      EXPECT_EQ(run.status, 1) << c.what << " " << args[0];
      EXPECT_EQ(run.err, c.err) << c.what << " " << args[0];
      EXPECT_EQ(run.out, "") << c.what << " " << args[0];
    }
    EXPECT_EQ(sample::read_file(dir.file("PTM.RES")), main_library) << c.what;
  }
}

TEST_F(DriversTest, NoMemoryForTheCatalogIsSaid) {
  for (const char* command : {"drivers", "install"}) {
    // 1 and 2: the read windows of PTM.RES and PTMDRV.RES, at their opening; 3: the catalog.
    fail_allocation_at(3);
    const CompanionRun run = std::string(command) == "drivers"
                                 ? test::run_ptmcfg({"drivers", "svga"})
                                 : test::run_ptmcfg({"install", "svga", "None"});
    fail_allocation_at(0);
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(run.err, "ptmcfg: the installer offers no Super VGA drivers: no memory for the "
                       "catalog\n");
  }
}

TEST_F(DriversTest, AnUnknownKindIsAUsageError) {
  for (const char* kind : {"SVGA", "printers", ""}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"drivers", kind}, {"install", kind, "None"}}) {
      const CompanionRun run = test::run_ptmcfg(args);
      EXPECT_EQ(run.status, 2) << kind << " " << args[0];
      EXPECT_EQ(run.err,
                "ptmcfg: unknown kind of driver '" + std::string(kind) + "' (svga or printer)\n");
    }
  }
}

} // namespace
} // namespace ptm
