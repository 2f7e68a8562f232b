// The common command line of ptmcfg and ptmres: global options before the command, the
// command's options after it, "--", help and version with and without a command, the exit
// statuses of usage errors, and -C DIR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companion_run.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using test::CompanionRun;

// Tells whether `text` begins with `start`.
bool begins_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

TEST(CompanionCommandLine, UsageErrorsHelpAndVersion) {
  const struct {
    bool ptmcfg;
    std::vector<std::string> args;
    int status;
    std::string out_begins; // empty: nothing on standard output
    std::string err_begins; // empty: nothing on standard error
  } cases[] = {
      {true, {}, 2, "", "ptmcfg: no command given\nptmcfg: try 'ptmcfg --help'\n"},
      {true, {"--help"}, 0, "usage: ptmcfg [-C DIR] COMMAND [OPTIONS] [--] ARGS...\n", ""},
      {true, {"--version"}, 0, "ptmcfg " PTM_VERSION "\n", ""},
      {false, {"--version"}, 0, "ptmres " PTM_VERSION "\n", ""},
      {true, {"show", "--help"}, 0, "usage: ptmcfg [-C DIR] show [--json]\n", ""},
      {true, {"set", "--version"}, 0, "ptmcfg " PTM_VERSION "\n", ""},
      {false,
       {"build-texts", "--help"},
       0,
       "usage: ptmres [-C DIR] build-texts TEXTFILE OUT\n",
       ""},
      {true, {"-C", "/nowhere", "--help"}, 0, "usage: ptmcfg", ""},
      {true, {"remove", "svga", "None"}, 2, "", "ptmcfg: unknown command 'remove'\n"},
      {true,
       {"install", "--help"},
       0,
       "usage: ptmcfg [-C DIR] install [-n] svga|printer [--] NAME\n",
       ""},
      {false, {"show"}, 2, "", "ptmres: unknown command 'show'\n"},
      {true,
       {"show", "--bogus"},
       2,
       "",
       "ptmcfg: show: unknown option '--bogus'\nptmcfg: usage: ptmcfg [-C DIR] show [--json]\n"},
      {true, {"show", "-n"}, 2, "", "ptmcfg: show: unknown option '-n'\n"},
      {true, {"--json", "show"}, 2, "", "ptmcfg: unknown option '--json'\n"},
      {true, {"get"}, 2, "", "ptmcfg: get: too few arguments\n"},
      {true, {"get", "page_delay", "menu_type"}, 2, "", "ptmcfg: get: too many arguments\n"},
      {true, {"show", "--", "--json"}, 2, "", "ptmcfg: show: too many arguments\n"},
      {true, {"set"}, 2, "", "ptmcfg: set: too few arguments\n"},
      {false, {"extract", "PTM.RES", "TEXT", "1"}, 2, "", "ptmres: extract: too few arguments\n"},
      {true, {"-C"}, 2, "", "ptmcfg: -C needs a directory\n"},
      {true,
       {"-C", "/nowhere/at/all", "show"},
       1,
       "",
       "ptmcfg: /nowhere/at/all: cannot work there: No such file or directory\n"},
      // Arguments are quoted in messages with their control characters escaped.
      {true, {"\x1b[2J"}, 2, "", "ptmcfg: unknown command '\\x1b[2J'\n"},
      {false, {"list", "\xff\x07.res"}, 1, "", "ptmres: \\xff\\x07.res: No such file"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    const std::string shown =
        (c.ptmcfg ? "ptmcfg" : "ptmres") + std::string(" #") + std::to_string(&c - cases);
    const CompanionRun run = c.ptmcfg ? test::run_ptmcfg(c.args) : test::run_ptmres(c.args);
    EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
    if (c.out_begins.empty()) {
      EXPECT_EQ(run.out, "") << shown;
    } else {
      EXPECT_TRUE(begins_with(run.out, c.out_begins)) << shown << "\n" << run.out;
    }
    if (c.err_begins.empty()) {
      EXPECT_EQ(run.err, "") << shown;
    } else {
      EXPECT_TRUE(begins_with(run.err, c.err_begins)) << shown << "\n" << run.err;
    }
  }
}

TEST(CompanionCommandLine, ProgramHelpListsEveryCommand) {
  const CompanionRun cfg = test::run_ptmcfg({"--help"});
  for (const char* line : {"\n  show [--json] ", "\n  get NAME ", "\n  set [-n] NAME=VALUE... ",
                           "\n  drivers svga|printer [--json] ",
                           "\n  install [-n] svga|printer [--] NAME ", "\n  -C DIR "}) {
    EXPECT_NE(cfg.out.find(line), std::string::npos) << line;
  }
  const CompanionRun res = test::run_ptmres({"--help"});
  for (const char* line :
       {"\n  list FILE [--json] ", "\n  check FILE ", "\n  extract FILE TYPE ID OUT ",
        "\n  texts FILE ", "\n  build-texts TEXTFILE OUT "}) {
    EXPECT_NE(res.out.find(line), std::string::npos) << line;
  }
}

TEST(CompanionCommandLine, DirectoryOptionWorksAsIfStartedThere) {
  test::TempDir dir;
  ASSERT_TRUE(sample::make_sample_directory(dir.file("inst"), {}));
  const CompanionRun from_outside = test::run_ptmcfg({"-C", dir.file("inst"), "get", "pub_path"});
  const CompanionRun joined = test::run_ptmcfg({"-C" + dir.file("inst"), "get", "pub_path"});
  const CompanionRun relative = test::run_ptmcfg({"-C", "inst", "get", "pub_path"});
  EXPECT_EQ(from_outside.status, 0) << from_outside.err;
  EXPECT_EQ(from_outside.out, "C:\\PTM\\\n");
  EXPECT_EQ(joined.out, from_outside.out);
  EXPECT_EQ(relative.out, from_outside.out);
  // Without -C the run looks in the current directory, which holds no installation.
  const CompanionRun here = test::run_ptmcfg({"get", "pub_path"});
  EXPECT_EQ(here.status, 1);
  EXPECT_EQ(here.err, "ptmcfg: Error locating PTM.EXE.\n");
}

TEST(CompanionCommandLine, DoubleDashEndsTheOptions) {
  test::TempDir dir;
  const sample::Bytes library = sample::build_library({{"TEXT", 3, {'x', 0}}});
  ASSERT_TRUE(sample::write_file(dir.file("-odd.res"), library));
  const CompanionRun unknown = test::run_ptmres({"list", "-odd.res"});
  EXPECT_EQ(unknown.status, 2);
  const CompanionRun listed = test::run_ptmres({"list", "--", "-odd.res"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "0\t75\tTEXT\t3\t2\n");
  // Options may follow the arguments up to "--".
  const CompanionRun json = test::run_ptmres({"list", "--", "-odd.res", "--json"});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err, "ptmres: list: too many arguments\nptmres: usage: ptmres [-C DIR] list "
                      "FILE [--json]\n");
  const CompanionRun after = test::run_ptmres({"list", "./-odd.res", "--json"});
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(after.out.substr(0, 2), "[\n");
}

} // namespace
} // namespace ptm
