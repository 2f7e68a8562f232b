// The candidates the companions give their shell completion (PROGRAM --complete WHAT): taken
// from the command tables and the help, and for each setting exactly the words set takes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "companion_run.h"
#include "companions/settings_commands.h"
#include "model/defaults_items.h"
#include "sample/sample_files.h"

namespace ptm {
namespace {

using test::CompanionRun;

TEST(CompanionCompletion, CandidatesComeFromTheTables) {
  const struct {
    bool ptmcfg;
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {true, {"--complete", "commands"}, 0, "show\nget\nset\ndrivers\ninstall\nlanguage\n"},
      {false, {"--complete", "commands"}, 0, "list\ncheck\nextract\ntexts\npo\npot\nbuild-texts\n"},
      {true,
       {"--complete", "global-options"},
       0,
       "-C DIR\n-w SECONDS\n--wait=SECONDS\n--help\n--version\n"},
      {false, {"--complete", "global-options"}, 0, "-C DIR\n--help\n--version\n"},
      {true, {"--complete", "options", "show"}, 0, "--json\n--help\n"},
      {true, {"--complete", "options", "get"}, 0, "--json\n--help\n"},
      {false, {"--complete", "options", "list"}, 0, "--json\n--help\n"},
      {true, {"--complete", "kinds"}, 0, "svga\nprinter\n"},
      {true, {"--complete", "options", "language"}, 0, "--json\n--force\n--help\n"},
      {true, {"--complete", "words", "menu_type"}, 0, "PULL DOWN\nDROP DOWN\n"},
      {true, {"--complete", "words", "page_delay"}, 0, ""},
      {true, {"--complete", "options", "list"}, 2, ""},
      {true, {"--complete", "words", "no_such_setting"}, 2, ""},
      {false, {"--complete", "settings"}, 2, ""},
      {true, {"--complete"}, 2, ""},
      {true, {"--complete", "commands", "extra"}, 2, ""},
      {true, {"-C", ".", "--complete", "commands"}, 2, ""}, // --complete comes first or not at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.ptmcfg ? "ptmcfg" : "ptmres") + std::string(" ") + c.args.back());
    const CompanionRun run = c.ptmcfg ? test::run_ptmcfg(c.args) : test::run_ptmres(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err.empty(), c.status == 0) << run.err;
  }
}

// Every word offered for a setting is one set takes and show then shows, on a sample block;
// a setting typed into a field offers none.
TEST(CompanionCompletion, EveryWordOfferedIsOneSetTakes) {
  const CompanionRun names = test::run_ptmcfg({"--complete", "settings"});
  ASSERT_EQ(names.status, 0);
  std::istringstream listed(names.out);
  int index = 0;
  for (std::string name; std::getline(listed, name); ++index) {
    SCOPED_TRACE(name);
    ASSERT_EQ(name, setting_name(index));
    const CompanionRun words = test::run_ptmcfg({"--complete", "words", name});
    ASSERT_EQ(words.status, 0);
    const ItemKind kind = defaults_items[static_cast<std::size_t>(index)].kind;
    const bool typed = kind == ItemKind::typed_text || kind == ItemKind::page_delay ||
                       kind == ItemKind::export_path || kind == ItemKind::pub_path;
    EXPECT_EQ(words.out.empty(), typed);
    std::istringstream offered(words.out);
    for (std::string word; std::getline(offered, word);) {
      ConfigBlock block = sample::sample_block();
      std::string error;
      EXPECT_TRUE(apply_setting(block, index, word, error)) << word << ": " << error;
      EXPECT_EQ(setting_value(block, index), word);
    }
  }
  EXPECT_EQ(index, defaults_item_count);
}

} // namespace
} // namespace ptm
