// ptmcfg drivers: the catalog of a kind in screen order with the installed driver marked as the
// driver screen marks it, and the cases where the installer offers no driver screen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "companion_run.h"
#include "platform/file_io.h"
#include "platform/memory.h"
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
  void TearDown() override {
    fail_allocation_at(0);
    fail_file_call_at(0, FileFault::error);
  }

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
       svga_none + "PTM.RES: no such file in " + dir.path + "\n"},
      {"no PTMPDR.RES", "PTMPDR.RES", nullptr, "printer",
       printer_none + "PTMPDR.RES: no such file in " + dir.path + "\n"},
      {"an empty PTMDRV.RES", nullptr, "PTMDRV.RES", "svga",
       svga_none + "PTMDRV.RES holds no entries\n"},
      {"PTM.RES no library", nullptr, "PTM.RES", "svga",
       svga_none + "PTM.RES: not a library: it does not begin with QUORRSRC\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(test::write_installation(dir.path, sample::sample_block()));
    if (c.remove != nullptr) {
      ASSERT_EQ(::unlink(dir.file(c.remove).c_str()), 0);
    }
    if (c.empty != nullptr) {
      library(c.empty, {});
    }
    if (std::string(c.what) == "PTM.RES no library") {
      ASSERT_TRUE(sample::write_file(dir.file("PTM.RES"), sample::Bytes(100, 'Q')));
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

// Read-only libraries are read all the same, with a warning that the installer would offer no
// screen; an installation that would change PTM.RES is refused, and so is its -n.
TEST_F(DriversTest, ReadOnlyLibrariesAreReadWithAWarning) {
  const sample::Bytes main_library = sample::read_file(dir.file("PTM.RES"));
  for (const char* name : {"PTM.RES", "PTMDRV.RES"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(::chmod(dir.file(name).c_str(), 0444), 0);
    const std::string warning = std::string("ptmcfg: warning: the installer offers no Super VGA ") +
                                "drivers: " + name + ": read-only\n";
    const CompanionRun listed = test::run_ptmcfg({"drivers", "svga"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("* Kestrel Prism 640\n"), std::string::npos);
    EXPECT_EQ(listed.err, warning);
    const CompanionRun dry = test::run_ptmcfg({"install", "-n", "svga", "Larch Quartz 1024"});
    // Installed already: nothing to write, so a read-only PTM.RES is no obstacle.
    const CompanionRun same = test::run_ptmcfg({"install", "svga", "Kestrel Prism 640"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.err, warning);
    const CompanionRun other = test::run_ptmcfg({"install", "svga", "Larch Quartz 1024"});
    // -n says what the installation then does, refused or not.
    EXPECT_EQ(dry.status, other.status);
    EXPECT_EQ(dry.err, other.err);
    EXPECT_EQ(dry.out, other.status == 0 ? "svga: Kestrel Prism 640 -> Larch Quartz 1024\n" : "");
    if (std::string(name) == "PTM.RES") {
      EXPECT_EQ(other.status, 1);
      EXPECT_EQ(other.err, "ptmcfg: the installer offers no Super VGA drivers: PTM.RES: "
                           "read-only\n");
      EXPECT_EQ(sample::read_file(dir.file("PTM.RES")), main_library);
    } else {
      // The driver library is only read: the installation goes ahead.
      EXPECT_EQ(other.status, 0) << other.err;
      EXPECT_EQ(other.err, warning);
    }
    ASSERT_EQ(::chmod(dir.file(name).c_str(), 0644), 0);
  }
}

// A damaged PTM.RES is listed all the same, with a warning of what an installation would meet,
// in the words of ptmres check.
TEST_F(DriversTest, ADamagedPtmResIsWarnedOf) {
  ASSERT_EQ(::truncate(dir.file("PTM.RES").c_str(), 700), 0);
  const CompanionRun listed = test::run_ptmcfg({"drivers", "svga"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("* Kestrel Prism 640\n"), std::string::npos);
  EXPECT_EQ(listed.err, "ptmcfg: warning: PTM.RES: damaged: entry 4 (PDRV/0 at 633): cut short: "
                        "its 197 data bytes run past the end of the file, at 700: an "
                        "installation here fails\n");
}

// A catalog built while a read or an allocation failed is no catalog to list or install from:
// every file call and every allocation of `drivers` and `install -n` made to fail in turn gives
// the full list or an error (status 1, the installer's text, nothing written), never a shorter
// list, a "None" or an unknown driver.
TEST_F(DriversTest, AFailedReadOrAllocationIsNeverAShorterCatalog) {
  const std::vector<std::string> drivers = {"drivers", "svga"};
  const std::vector<std::string> dry_run = {"install", "-n", "svga", "Wren Easel 1024"};
  fail_file_call_at(0, FileFault::error);
  fail_allocation_at(0);
  const CompanionRun clean = test::run_ptmcfg(drivers);
  const unsigned file_calls_made = file_calls();
  const unsigned allocations_made = allocation_calls();
  const std::string clean_dry_run = test::run_ptmcfg(dry_run).out;
  ASSERT_EQ(clean.status, 0);
  ASSERT_EQ(clean_dry_run, "svga: Kestrel Prism 640 -> Wren Easel 1024\n");
  const sample::Bytes main_library = sample::read_file(dir.file("PTM.RES"));
  std::set<std::string> errors;
  const auto judge = [&](const CompanionRun& run, const std::string& expected_out) {
    if (run.status == 0) {
      EXPECT_EQ(run.out, expected_out);
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.out, "");
      errors.insert(run.err.substr(0, run.err.find(':', 8)));
    }
  };
  for (const auto& args : {drivers, dry_run}) {
    const std::string& expected = args == drivers ? clean.out : clean_dry_run;
    for (FileFault fault : {FileFault::error, FileFault::short_read}) {
      for (unsigned nth = 1; nth <= file_calls_made + 2; ++nth) {
        fail_file_call_at(nth, fault);
        const CompanionRun run = test::run_ptmcfg(args);
        fail_file_call_at(0, FileFault::error);
        judge(run, expected);
      }
    }
    for (unsigned nth = 1; nth <= allocations_made + 2; ++nth) {
      fail_allocation_at(nth);
      const CompanionRun run = test::run_ptmcfg(args);
      fail_allocation_at(0);
      judge(run, expected);
    }
  }
  EXPECT_EQ(sample::read_file(dir.file("PTM.RES")), main_library);
  EXPECT_TRUE(errors.count("ptmcfg: Read error") == 1) << ::testing::PrintToString(errors);
  EXPECT_TRUE(errors.count("ptmcfg: Memory error") == 1) << ::testing::PrintToString(errors);
}

// What the library itself holds is no failure: a last driver cut short by the end of the file
// is passed over as the screen passes it over, and the drivers before it are listed.
TEST_F(DriversTest, ADriverCutShortByTheEndOfTheFileIsPassedOver) {
  sample::Bytes bytes = sample::build_library(
      {{"GRAF", 1, sample::svga_driver("Whole 640")}, {"GRAF", 2, sample::svga_driver("Cut 800")}});
  bytes.resize(bytes.size() - 20);
  ASSERT_TRUE(sample::write_file(dir.file("PTMDRV.RES"), bytes));
  const CompanionRun run = test::run_ptmcfg({"drivers", "svga"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "* None\n  Whole 640\n");
  // A count the entries do not fill, likewise.
  library("PTMDRV.RES", {{"GRAF", 1, sample::svga_driver("Whole 640")}});
  bytes = sample::build_library({{"GRAF", 1, sample::svga_driver("Whole 640")}}, 3);
  ASSERT_TRUE(sample::write_file(dir.file("PTMDRV.RES"), bytes));
  EXPECT_EQ(test::run_ptmcfg({"drivers", "svga"}).out, "* None\n  Whole 640\n");
}

// An installation reads the whole catalog first: one whose driver cannot be read is refused
// before anything is written.
TEST_F(DriversTest, AnInstallationFromAShorterCatalogIsRefused) {
  const sample::Bytes main_library = sample::read_file(dir.file("PTM.RES"));
  bool refused = false;
  for (unsigned nth = 1; nth < 200 && !refused; ++nth) {
    ASSERT_TRUE(sample::write_file(dir.file("PTM.RES"), main_library));
    fail_file_call_at(nth, FileFault::error);
    const CompanionRun probe = test::run_ptmcfg({"drivers", "svga"});
    fail_file_call_at(nth, FileFault::error);
    const CompanionRun run = test::run_ptmcfg({"install", "svga", "Wren Easel 1024"});
    fail_file_call_at(0, FileFault::error);
    if (probe.err.rfind("ptmcfg: Read error: PTMDRV.RES:", 0) == 0) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "ptmcfg: Read error: PTMDRV.RES: not every driver could be read\n");
      EXPECT_EQ(sample::read_file(dir.file("PTM.RES")), main_library);
      refused = true;
    }
  }
  EXPECT_TRUE(refused);
}

} // namespace
} // namespace ptm
