// ptmcfg as the built program tells a script the state in JSON: every command that prints gives
// one object a real JSON parser reads, values typed, show the whole state in one call; a stored
// value the screen shows no word for is its raw number, "#N" in show's lines, which set takes
// back as no change over every block of the fuzz corpora, and which keeps no other pair undone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "companion_run.h"
#include "config/config_block.h"
#include "sample/sample_files.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

// Returns the lines of `text`, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

class StateTest : public ::testing::Test {
protected:
  // Makes the directory an installation holding `block`, PTM.EXE dated 1 January 2000.
  void install(const ConfigBlock& block) {
    ASSERT_TRUE(test::write_installation(dir.path, block));
    ASSERT_TRUE(test::date_back(exe()));
    exe_before = sample::read_file(exe());
  }
  std::string exe() const { return dir.file("PTM.EXE"); }
  // Tells whether PTM.EXE holds the bytes and the time it was installed with.
  bool exe_unchanged() const {
    return sample::read_file(exe()) == exe_before &&
           test::modified_seconds(exe()) == test::dated_back_to;
  }
  // Runs the built ptmcfg with `args` in the installation.
  test::ProgramResult ptmcfg(const std::vector<std::string>& args) const {
    return test::run_program(PTMCFG_BINARY, args, dir.path);
  }

  test::TempDir dir;
  sample::Bytes exe_before;
};

// Every command that prints, in success: one JSON object, the values at these paths as the
// parser reads them.
TEST_F(StateTest, EveryCommandThatPrintsGivesOneObjectOfTypedValues) {
  install(sample::sample_block());
  const struct {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> values; // path, value
  } cases[] = {
      {{"show", "--json"},
       {{"settings.default_printer", R"("LaserJet")"},
        {"settings.page_delay", "5"},
        {"settings.beep_when_done", R"("NO")"},
        {"settings.pub_path", R"("C:\\PTM\\")"},
        {"unknown", "[]"},
        {"drivers.svga.offered", "true"},
        {"drivers.svga.reason", "null"},
        {"drivers.svga.installed", "11"},
        {"drivers.svga.installed_name", R"("Kestrel Prism 640")"},
        {"drivers.svga.copy", R"("catalog")"},
        {"drivers.svga.drivers.0", R"("None")"},
        {"drivers.printer.installed_name", R"("Bramble Inkline 24")"},
        {"drivers.printer.drivers",
         R"(["None","Acme DotWriter 9","Bramble Inkline 24","Corvid LaserPage 4",)"
         R"("Dunmore Plotline","Fennel ColorJet"])"},
        {"journal", "null"}}},
      {{"get", "--json", "PAGE_DELAY"},
       {{"name", R"("page_delay")"}, {"value", "5"}, {"unknown", "false"}}},
      {{"get", "--json", "menu_type"}, {{"value", R"("PULL DOWN")"}, {"unknown", "false"}}},
      {{"set", "-n", "--json", "page_delay=12", "beep_when_done=yes"},
       {{"changed", "true"},
        {"changes", R"([{"name":"page_delay","new":12,"old":5},)"
                    R"({"name":"beep_when_done","new":"YES","old":"NO"}])"},
        {"kept", "missing"},
        {"unknown", "missing"}}},
      {{"set", "--json", "page_delay=5"}, {{"changed", "false"}, {"changes", "[]"}}},
      {{"drivers", "svga", "--json"},
       {{"installed", "11"}, {"drivers.11", R"("Kestrel Prism 640")"}}},
      {{"install", "-n", "--json", "printer", "none"},
       {{"changed", "true"},
        {"old", R"("Bramble Inkline 24")"},
        {"new", R"("None")"},
        {"reason", "null"}}},
      {{"install", "--json", "svga", "kestrel prism 640"},
       {{"changed", "false"}, {"reason", "null"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const test::ProgramResult run = ptmcfg(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(test::parsed_json(run.out).substr(0, 1), "{") << run.out;
    for (const auto& [path, value] : c.values) {
      EXPECT_EQ(test::json_at(run.out, path), value) << path << "\n" << run.out;
    }
  }
  EXPECT_TRUE(exe_unchanged());
}

// Where the installer would offer no driver screen, show --json says so of the kind, and why;
// the settings are there all the same.
TEST_F(StateTest, AKindWithoutItsScreenIsPartOfTheState) {
  install(sample::sample_block());
  ASSERT_EQ(::unlink(dir.file("PTMPDR.RES").c_str()), 0);
  const test::ProgramResult run = ptmcfg({"show", "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::json_at(run.out, "drivers.printer.offered"), "false");
  EXPECT_EQ(test::json_at(run.out, "drivers.printer.reason"),
            "\"PTMPDR.RES: no such file in " + dir.path + "\"");
  EXPECT_EQ(test::json_at(run.out, "drivers.printer.installed"), "null");
  EXPECT_EQ(test::json_at(run.out, "drivers.printer.drivers"), "[]");
  EXPECT_EQ(test::json_at(run.out, "drivers.svga.offered"), "true");
  EXPECT_EQ(test::json_at(run.out, "settings.page_delay"), "5");
  // drivers, for its part, still fails for it.
  EXPECT_EQ(ptmcfg({"drivers", "printer", "--json"}).status, 1);
  // A read-only library is read all the same; the installer would offer no screen.
  ASSERT_EQ(::chmod(dir.file("PTMDRV.RES").c_str(), 0444), 0);
  const test::ProgramResult read_only = ptmcfg({"show", "--json"});
  EXPECT_EQ(read_only.status, 0) << read_only.err;
  EXPECT_EQ(read_only.err, "");
  EXPECT_EQ(test::json_at(read_only.out, "drivers.svga.offered"), "false");
  EXPECT_EQ(test::json_at(read_only.out, "drivers.svga.reason"), R"("PTMDRV.RES: read-only")");
  EXPECT_EQ(test::json_at(read_only.out, "drivers.svga.installed_name"), R"("Kestrel Prism 640")");
}

// A library an edit holds is no state but the error drivers gives, worth a retry.
TEST_F(StateTest, ALibraryInUseIsAnError) {
  install(sample::sample_block());
  const int held = ::open(dir.file("PTM.RES").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const test::ProgramResult run = ptmcfg({"show", "--json"});
  ::close(held);
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(run.err, "ptmcfg: PTM.RES is in use\n");
  EXPECT_EQ(test::json_at(run.out, "error.status"), "75");
  EXPECT_EQ(test::json_at(run.out, "error.message"), R"("PTM.RES is in use")");
  EXPECT_EQ(ptmcfg({"show", "--json"}).status, 0);
}

// ptmres's JSON, in success, read by the parser too.
TEST_F(StateTest, PtmresJsonIsReadByTheParser) {
  install(sample::sample_block());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", "PTM.RES", "--json"}, {"check", "PTM.RES", "--json"}}) {
    const test::ProgramResult run = test::run_program(PTMRES_BINARY, args, dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::parsed_json(run.out).substr(0, 1), "[") << run.out;
  }
}

// The values the screen shows no word for: their raw numbers, "#N" in show's and get's lines,
// a number and a flag in JSON.
TEST_F(StateTest, AnUnknownStoredValueIsItsRawNumberWithAFlag) {
  ConfigBlock block = sample::sample_block();
  write_word(block, field::default_printer, 7);
  write_word(block, field::menu_type, 0);
  write_word(block, field::image_memory, 9);
  install(block);
  const test::ProgramResult shown = ptmcfg({"show"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  for (const char* line : {"default_printer=#7\n", "menu_type=#0\n", "image_memory=#9\n"}) {
    EXPECT_NE(shown.out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(ptmcfg({"get", "menu_type"}).out, "#0\n");
  const test::ProgramResult state = ptmcfg({"show", "--json"});
  EXPECT_EQ(test::json_at(state.out, "settings.default_printer"), "7");
  EXPECT_EQ(test::json_at(state.out, "settings.menu_type"), "0");
  EXPECT_EQ(test::json_at(state.out, "settings.image_memory"), "9");
  EXPECT_EQ(test::json_at(state.out, "settings.printer_port"), R"("LPT1")");
  EXPECT_EQ(test::json_at(state.out, "unknown"),
            R"(["default_printer","menu_type","image_memory"])");
  EXPECT_EQ(test::parsed_json(ptmcfg({"get", "--json", "menu_type"}).out),
            R"({"name":"menu_type","unknown":true,"value":0})");
  // Image memory goes on to VIRTUAL from a value it shows no word for: the old value is the raw
  // number.
  const test::ProgramResult changed = ptmcfg({"set", "-n", "--json", "image_memory=virtual"});
  EXPECT_EQ(test::json_at(changed.out, "changes"),
            R"([{"name":"image_memory","new":"VIRTUAL","old":9}])");
  EXPECT_EQ(test::json_at(changed.out, "unknown"), R"(["image_memory"])");
  EXPECT_EQ(ptmcfg({"set", "-n", "image_memory=virtual"}).out, "image_memory: #9 -> VIRTUAL\n");
  // "#N" and the empty value an older show printed are no change; another number is refused.
  const struct {
    std::string pair;
    int status;
  } values[] = {{"menu_type=#0", 0},  {"menu_type=", 0},          {"image_memory=#9", 0},
                {"menu_type=#1", 2},  {"default_printer=#07", 2}, {"printer_port=#0", 2},
                {"menu_type=# 0", 2}, {"page_delay=#5", 2}};
  for (const auto& v : values) {
    const test::ProgramResult run = ptmcfg({"set", "--json", v.pair});
    EXPECT_EQ(run.status, v.status) << v.pair << "\n" << run.err;
    if (v.status == 0) {
      EXPECT_EQ(test::json_at(run.out, "changed"), "false") << v.pair;
    }
  }
  EXPECT_TRUE(exe_unchanged());
}

// A word wanted for a setting whose stored value the installer shows no word for, and which
// Enter does not change, is kept undone with a warning; the other pairs are applied, with -n
// said alike.
TEST_F(StateTest, AStoredValueKeepsNoOtherPairUndone) {
  ConfigBlock block = sample::sample_block();
  write_word(block, field::menu_type, 0);
  install(block);
  const std::vector<std::string> pairs = {"menu_type=pull down", "page_delay=9",
                                          "beep_when_done=YES"};
  const std::string warning = "ptmcfg: warning: menu_type=pull down: kept at #0: the installer "
                              "shows no word for the stored value, and Enter does not change "
                              "it\n";
  std::vector<std::string> dry_args = {"set", "-n", "--json"};
  dry_args.insert(dry_args.end(), pairs.begin(), pairs.end());
  const test::ProgramResult dry = ptmcfg(dry_args);
  std::vector<std::string> args = {"set", "--json"};
  args.insert(args.end(), pairs.begin(), pairs.end());
  EXPECT_TRUE(exe_unchanged());
  const test::ProgramResult run = ptmcfg(args);
  for (const test::ProgramResult* r : {&dry, &run}) {
    EXPECT_EQ(r->status, 0) << r->err;
    EXPECT_EQ(r->err, warning);
    EXPECT_EQ(test::parsed_json(r->out),
              R"({"changed":true,"changes":[{"name":"page_delay","new":9,"old":5},)"
              R"({"name":"beep_when_done","new":"YES","old":"NO"}],)"
              R"("kept":[{"name":"menu_type","value":0,"wanted":"pull down"}],)"
              R"("unknown":["menu_type"],)"
              R"("warnings":["warning: menu_type=pull down: kept at #0: the installer shows )"
              R"(no word for the stored value, and Enter does not change it"]})");
  }
  const ConfigBlock after = test::block_on_file(exe());
  EXPECT_EQ(read_word(after, field::page_delay), 9);
  EXPECT_EQ(read_word(after, field::menu_type), 0);
  // A word the setting never shows is still refused, and nothing is written.
  install(block);
  const test::ProgramResult bad = ptmcfg({"set", "page_delay=9", "menu_type=pulled"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(exe_unchanged());
}

// Over every block of the fuzz corpora, the built program's show lines given back to set (and
// set -n) write nothing, byte for byte and time for time.
TEST_F(StateTest, ShowLinesOfEveryCorpusBlockComeBackAsNoChange) {
  const std::vector<std::string> files = test::corpus_files();
  ASSERT_GT(files.size(), 20u);
  int raw_numbers = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    install(test::corpus_block(sample::read_file(file)));
    const test::ProgramResult shown = ptmcfg({"show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const std::vector<std::string> lines = lines_of(shown.out);
    ASSERT_EQ(lines.size(), 21u);
    for (const std::string& line : lines) {
      raw_numbers += line.find("=#") != std::string::npos ? 1 : 0;
    }
    for (const char* option : {"--json", "-n"}) {
      std::vector<std::string> args = {"set", option};
      args.insert(args.end(), lines.begin(), lines.end());
      const test::ProgramResult set = ptmcfg(args);
      EXPECT_EQ(set.status, 0) << set.err;
      EXPECT_EQ(set.err, "");
      EXPECT_EQ(set.out, std::string(option) == "-n"
                             ? ""
                             : "{\n  \"changed\": false,\n  \"changes\": []\n}\n");
    }
    EXPECT_TRUE(exe_unchanged());
  }
  EXPECT_GT(raw_numbers, 0); // the corpora hold values the screen shows no word for
}

} // namespace
} // namespace ptm
