// A third kind of driver is a row of the kinds' table and nothing else: ptmcfg and ptmres built
// with a made-up plotter kind (PTM_MADE_UP_KIND) list its catalog, install its drivers, check
// its library and complete its name, while the two real kinds stay as the real programs see them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companion_run.h"
#include "sample/sample_files.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using sample::Bytes;

// Returns a plotter driver resource as the made-up row describes one: "QUORPLOT", then a 40-byte
// driver header with `name` and its zero at offset 4, then a few bytes of made-up code.
Bytes plotter_driver(const std::string& name, const char* signature = "QUORPLOT") {
  Bytes bytes(8 + 40 + 16, 0x5A);
  std::copy(signature, signature + 8, bytes.begin());
  std::fill(bytes.begin() + 8 + 4, bytes.begin() + 8 + 40, 0);
  std::copy(name.begin(), name.end(), bytes.begin() + 8 + 4);
  return bytes;
}

class MadeUpKindTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(test::write_installation(dir.path, sample::sample_block()));
    ASSERT_TRUE(
        sample::write_file(dir.file("PTMPLT.RES"),
                           sample::build_library({{"PLOT", 1, plotter_driver("Pen Alpha")},
                                                  {"PLOT", 2, plotter_driver("Pen Beta")},
                                                  {"PLOT", 3, plotter_driver("Odd", "QUORODD!")},
                                                  {"GRAF", 4, plotter_driver("Stray")}})));
  }

  // Runs the made-up kind's ptmcfg with `args` in the directory.
  test::ProgramResult ptmcfg(const std::vector<std::string>& args) const {
    return test::run_program(MADE_UP_KIND_PTMCFG_BINARY, args, dir.path);
  }
  // Runs the made-up kind's ptmres with `args` in the directory.
  test::ProgramResult ptmres(const std::vector<std::string>& args) const {
    return test::run_program(MADE_UP_KIND_PTMRES_BINARY, args, dir.path);
  }

  test::TempDir dir;
};

TEST_F(MadeUpKindTest, DriversListsItsCatalogAndInstallMarksTheOneInstalled) {
  const test::ProgramResult listed = ptmcfg({"drivers", "plotter"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "* None\n  Pen Alpha\n  Pen Beta\n");
  EXPECT_EQ(listed.err, "");

  const test::ProgramResult installed = ptmcfg({"install", "plotter", "pen beta"});
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(ptmcfg({"drivers", "plotter"}).out, "  None\n  Pen Alpha\n* Pen Beta\n");
  // Installed under the row's id, as the row's id rule finds it.
  EXPECT_EQ(sample::library_entry_data(sample::read_file(dir.file("PTM.RES")), "PLOT", 7),
            plotter_driver("Pen Beta"));
  EXPECT_EQ(ptmcfg({"install", "-n", "plotter", "Pen Alpha"}).out,
            "plotter: Pen Beta -> Pen Alpha\n");
}

TEST_F(MadeUpKindTest, CheckJudgesItsLibraryByTheRow) {
  const test::ProgramResult checked = ptmres({"check", "PTMPLT.RES"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.out,
            "PTMPLT.RES: entry 2 (PLOT/3 at 223): the plotter catalog passes it over: it does not "
            "begin with QUORPLOT\n"
            "PTMPLT.RES: entry 3 (GRAF/4 at 297): the plotter catalog passes it over: its type is "
            "not PLOT (types are compared exactly)\n");
  const Bytes empty = sample::build_library({});
  ASSERT_TRUE(sample::write_file(dir.file("PTMPLT.RES"), empty));
  EXPECT_EQ(ptmres({"check", "PTMPLT.RES"}).out,
            "PTMPLT.RES: no entries: the installer offers no plotter driver screen\n");
}

TEST_F(MadeUpKindTest, CompletionAndUsageOfferIt) {
  EXPECT_EQ(ptmcfg({"--complete", "kinds"}).out, "svga\nprinter\nplotter\n");
  const test::ProgramResult unknown = ptmcfg({"drivers", "lathe"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "ptmcfg: unknown kind of driver 'lathe' (svga, printer or plotter)\n");
  EXPECT_NE(ptmcfg({"--help"}).out.find("drivers svga|printer|plotter [--json]"),
            std::string::npos);
}

// The real kinds read as the real programs read them.
TEST_F(MadeUpKindTest, TheOtherKindsAreAsBefore) {
  for (const char* kind : {"svga", "printer"}) {
    SCOPED_TRACE(kind);
    const test::ProgramResult made_up = ptmcfg({"drivers", kind, "--json"});
    EXPECT_EQ(made_up.status, 0) << made_up.err;
    EXPECT_EQ(made_up.out, test::run_ptmcfg({"drivers", kind, "--json"}).out);
  }
  EXPECT_EQ(ptmres({"check", "PTM.RES"}).out, test::run_ptmres({"check", "PTM.RES"}).out);
}

} // namespace
} // namespace ptm
