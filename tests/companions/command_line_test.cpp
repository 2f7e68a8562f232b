// The common command line of ptmcfg and ptmres: global options before the command, the
// command's options after it, "--", help and version with and without a command, the exit
// statuses of usage errors, and -C DIR.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
  // `compare` clamps its range to the length of `text`, so a text shorter than `start` compares
  // unequal instead of throwing. An empty `start` matches any text, so a caller that expects no
  // output has to compare with "" itself.
  return text.compare(0, start.size(), start) == 0;
}

// One table drives both programs. Outputs are matched by their beginning, so a row can pin the
// first line of a message or a usage text and leave what follows it free; the exit status is
// matched exactly.
TEST(CompanionCommandLine, UsageErrorsHelpAndVersion) {
  const struct {
    // Chooses the program, true for ptmcfg and false for ptmres. They differ in their global
    // options: `-w` is taken by the first and is an unknown option to the second.
    bool ptmcfg;
    std::vector<std::string> args;
    // 0 for help and version, 2 when the command line itself is at fault, 1 when it is well formed
    // but the directory or file it names cannot be used.
    int status;
    std::string out_begins; // empty: nothing on standard output
    std::string err_begins; // empty: nothing on standard error
  } cases[] = {
      {true, {}, 2, "", "ptmcfg: no command given\nptmcfg: try 'ptmcfg --help'\n"},
      {true,
       {"--help"},
       0,
       "usage: ptmcfg [-C DIR] [-w SECONDS] COMMAND [OPTIONS] [--] ARGS...\n",
       ""},
      {false, {"--help"}, 0, "usage: ptmres [-C DIR] COMMAND [OPTIONS] [--] ARGS...\n", ""},
      {true, {"--version"}, 0, "ptmcfg " PTM_VERSION "\n", ""},
      {false, {"--version"}, 0, "ptmres " PTM_VERSION "\n", ""},
      {true, {"show", "--help"}, 0, "usage: ptmcfg [-C DIR] [-w SECONDS] show [--json]\n", ""},
      {true, {"set", "--version"}, 0, "ptmcfg " PTM_VERSION "\n", ""},
      {false,
       {"build-texts", "--help"},
       0,
       "usage: ptmres [-C DIR] build-texts [-f] [--translit] TEXTFILE OUT\n",
       ""},
      {true, {"-C", "/nowhere", "--help"}, 0, "usage: ptmcfg", ""},
      {true, {"remove", "svga", "None"}, 2, "", "ptmcfg: unknown command 'remove'\n"},
      {true,
       {"instal", "svga", "None"},
       2,
       "",
       "ptmcfg: unknown command 'instal' (did you mean 'install'?)\n"},
      {false, {"lsit", "X"}, 2, "", "ptmres: unknown command 'lsit' (did you mean 'list'?)\n"},
      {true,
       {"install", "--help"},
       0,
       "usage: ptmcfg [-C DIR] [-w SECONDS] install [-n] [--json] svga|printer [--] NAME\n",
       ""},
      {false, {"show"}, 2, "", "ptmres: unknown command 'show'\n"},
      {true,
       {"show", "--bogus"},
       2,
       "",
       "ptmcfg: show: unknown option '--bogus'\nptmcfg: usage: ptmcfg [-C DIR] [-w SECONDS] show "
       "[--json]\n"},
      {true, {"show", "-n"}, 2, "", "ptmcfg: show: unknown option '-n'\n"},
      {true, {"--json", "show"}, 2, "", "ptmcfg: unknown option '--json'\n"},
      {true, {"get"}, 2, "", "ptmcfg: get: too few arguments\n"},
      {true, {"get", "page_delay", "menu_type"}, 2, "", "ptmcfg: get: too many arguments\n"},
      {true, {"show", "--", "--json"}, 2, "", "ptmcfg: show: too many arguments\n"},
      {true, {"set"}, 2, "", "ptmcfg: set: too few arguments\n"},
      {false, {"extract", "PTM.RES", "TEXT", "1"}, 2, "", "ptmres: extract: too few arguments\n"},
      {true, {"-C"}, 2, "", "ptmcfg: -C needs DIR\n"},
      {true, {"-w"}, 2, "", "ptmcfg: -w needs SECONDS\n"},
      {false, {"-w", "5", "list", "X"}, 2, "", "ptmres: unknown option '-w'\n"},
      {true,
       {"-C", "/nowhere/at/all", "show"},
       1,
       "",
       "ptmcfg: /nowhere/at/all: cannot work there: No such file or directory\n"},
      // Arguments are quoted in messages with their control characters escaped.
      {true, {"\x1b[2J"}, 2, "", "ptmcfg: unknown command '\\u{001B}[2J'\n"},
      {false, {"list", "\xff\x07.res"}, 1, "", "ptmres: \\xff\\u{0007}.res: no such file in"},
  };
  // Gives the runs an empty current directory while it lives, so the row that lists a file finds
  // none there whatever directory the tests were started from.
  test::TempDir dir;
  for (const auto& c : cases) {
    // The row's index in the table, as in "ptmcfg #0". The subtraction works because `c` is a
    // reference into `cases`; with a copy the two pointers would not belong to the same array.
    const std::string shown =
        (c.ptmcfg ? "ptmcfg" : "ptmres") + std::string(" #") + std::to_string(&c - cases);
    const CompanionRun run = c.ptmcfg ? test::run_ptmcfg(c.args) : test::run_ptmres(c.args);
    EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
    // The empty case needs a comparison of its own, since `begins_with` accepts any output when
    // the expected beginning is empty.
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

// The patterns start with a newline and two blanks, so they match an indented line of the list and
// not a mention of the command in the usage line or within a sentence.
TEST(CompanionCommandLine, ProgramHelpListsEveryCommand) {
  const CompanionRun cfg = test::run_ptmcfg({"--help"});
  for (const char* line :
       {"\n  show [--json] ", "\n  get [--json] NAME ", "\n  set [-n] [--json] NAME=VALUE... ",
        "\n  drivers svga|printer [--json] ", "\n  install [-n] [--json] svga|printer [--] NAME\n",
        "\n  -C DIR ", "\n  -w, --wait=SECONDS "}) {
    EXPECT_NE(cfg.out.find(line), std::string::npos) << line;
  }
  const CompanionRun res = test::run_ptmres({"--help"});
  for (const char* line :
       {"\n  list FILE [--json] ", "\n  check FILE ", "\n  extract FILE TYPE ID OUT ",
        "\n  texts FILE ", "\n  build-texts [-f] [--translit] TEXTFILE OUT\n"}) {
    EXPECT_NE(res.out.find(line), std::string::npos) << line;
  }
}

// Three spellings of the same directory must give the same answer: absolute as a separate
// argument, absolute joined to `-C`, and relative to the current directory, which is the temporary
// one.
TEST(CompanionCommandLine, DirectoryOptionWorksAsIfStartedThere) {
  test::TempDir dir;
  ASSERT_TRUE(sample::make_sample_directory(dir.file("inst"), {}));
  const CompanionRun from_outside = test::run_ptmcfg({"-C", dir.file("inst"), "get", "pub_path"});
  const CompanionRun joined = test::run_ptmcfg({"-C" + dir.file("inst"), "get", "pub_path"});
  const CompanionRun relative = test::run_ptmcfg({"-C", "inst", "get", "pub_path"});
  EXPECT_EQ(from_outside.status, 0) << from_outside.err;
  // The answer is pinned once here; the other two runs are compared with this one, so a changed
  // sample path needs an edit in one place.
  EXPECT_EQ(from_outside.out, "C:\\PTM\\\n");
  EXPECT_EQ(joined.out, from_outside.out);
  EXPECT_EQ(relative.out, from_outside.out);
  // Without -C the run looks in the current directory, which holds no installation.
  const CompanionRun here = test::run_ptmcfg({"get", "pub_path"});
  // Status 1 and not 2: the command line is in order, but the directory it works in has no
  // installation.
  EXPECT_EQ(here.status, 1);
  EXPECT_EQ(here.err, "ptmcfg: Error locating PTM.EXE: no such file in " + dir.path + "\n");
}

// Each -C is taken from where the one before left, as git's and tar's are; the first one that
// cannot be entered is named.
TEST(CompanionCommandLine, DirectoriesChain) {
  test::TempDir dir;
  // The parent is made first so that the sample can be placed inside it; mode 0700 lets the owner
  // enter it.
  ASSERT_EQ(::mkdir(dir.file("a").c_str(), 0700), 0);
  ASSERT_TRUE(sample::make_sample_directory(dir.file("a/inst"), {}));
  // The tree is `a/inst` and nothing more, which decides the failing rows: `-C a -C a` looks for
  // `a/a`, and `-C inst` alone looks for `inst` beside `a`. In the `/nowhere` row the second
  // directory is a good absolute path, yet the run still fails at the first.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"-C", "a", "-C", "inst"}, 0, ""},
      {{"-Ca", "-Cinst"}, 0, ""},
      {{"-C", "a/inst", "-C", "."}, 0, ""},
      {{"-C", "/nowhere", "-C", dir.file("a/inst")},
       1,
       "ptmcfg: /nowhere: cannot work there: No such file or directory\n"},
      {{"-C", "a", "-C", "a"}, 1, "ptmcfg: a: cannot work there: No such file or directory\n"},
      {{"-C", "inst"}, 1, "ptmcfg: inst: cannot work there: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // The command goes after the global options. It also brings the shortest rows from two
    // arguments to four, so `args[3]` in the message below exists for all of them.
    args.insert(args.end(), {"get", "page_delay"});
    const CompanionRun run = test::run_ptmcfg(args);
    EXPECT_EQ(run.status, c.status) << args[1] << " " << args[3] << "\n" << run.err;
    EXPECT_EQ(run.err, c.err);
    // 5 is the sample's `page_delay`. A run that could not enter its directory must print nothing
    // on standard output.
    EXPECT_EQ(run.out, c.status == 0 ? "5\n" : "");
  }
}

// What is wrong with the command line alone is a usage error (2) before any -C is entered and
// before any file is looked at.
TEST(CompanionCommandLine, UsageErrorsComeBeforeTheDirectory) {
  // No status column: all rows expect 2.
  const struct {
    bool ptmcfg;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {true,
       {"get", "page_dealy"},
       "ptmcfg: unknown setting 'page_dealy' (did you mean 'page_delay'?)\n"},
      {true,
       {"set", "menu_type=PULL DOWN", "delay=4"},
       "ptmcfg: unknown setting 'delay' (show lists them)\n"},
      {true, {"set", "menu_type"}, "ptmcfg: 'menu_type' is not NAME=VALUE\n"},
      {true, {"drivers", "SVGA"}, "ptmcfg: unknown kind of driver 'SVGA' (svga or printer)\n"},
      {true,
       {"install", "vga", "None"},
       "ptmcfg: unknown kind of driver 'vga' (svga or printer)\n"},
      {true, {"show", "--bogus"}, "ptmcfg: show: unknown option '--bogus'\n"},
      {false,
       {"extract", "PTM.RES", "TEX", "1", "-"},
       "ptmres: 'TEX' is no type: 4 bytes, printable ASCII or \\xNN for each\n"},
      {false,
       {"extract", "PTM.RES", "TEXT", "x", "-"},
       "ptmres: 'x' is no id: a decimal number of 32 bits\n"},
  };
  for (const auto& c : cases) {
    // A directory that cannot be entered goes in front of the command. If it were entered before
    // the command line was checked, the run would end with status 1 and "cannot work there"
    // instead of the row's message.
    std::vector<std::string> args = {"-C", "/nowhere/at/all"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CompanionRun run = c.ptmcfg ? test::run_ptmcfg(args) : test::run_ptmres(args);
    EXPECT_EQ(run.status, 2) << c.err;
    // Only the beginning is compared because a usage line can follow, as it does for `show
    // --bogus`.
    EXPECT_TRUE(begins_with(run.err, c.err)) << run.err;
  }
}

// -w SECONDS, -wSECONDS, --wait=SECONDS and --wait SECONDS, whole or with decimals, up to a day.
TEST(CompanionCommandLine, TheWaitTakesSeconds) {
  test::TempDir dir;
  // The sample goes into the temporary directory itself, so the runs without `-C` find it.
  ASSERT_TRUE(sample::make_sample_directory(dir.path, {}));
  // The first element names its type so that the type of the whole list can be deduced; the bare
  // braces after it could not supply it. The values include both ends of the range, 0 and 86400,
  // and the last row shows that another global option may follow the wait.
  for (const std::vector<std::string>& wait : {std::vector<std::string>{"-w", "5"},
                                               {"-w0"},
                                               {"--wait=0.25"},
                                               {"--wait", "86400"},
                                               {"-w", "1.5", "-C", "."}}) {
    std::vector<std::string> args = wait;
    // Sets the value the sample already has, so the runs do not depend on one another.
    args.insert(args.end(), {"set", "page_delay=5"});
    const CompanionRun run = test::run_ptmcfg(args);
    EXPECT_EQ(run.status, 0) << wait[0] << "\n" << run.err;
  }
  // Just outside the range on both sides, then forms that are refused: a decimal point needs
  // digits before and after it, and exponents and the empty string are no numbers. "-1" is taken
  // as the value of `-w`, not as an option.
  for (const char* bad : {"-1", "x", "1.", ".5", "86401", "1e3", ""}) {
    const CompanionRun run = test::run_ptmcfg({"-w", bad, "set", "page_delay=5"});
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_EQ(run.err, std::string("ptmcfg: -w: '") + bad +
                           "' is no number of seconds (0 to 86400, decimals allowed)\n"
                           "ptmcfg: try 'ptmcfg --help'\n");
  }
}

// The help texts as a terminal shows them: no line longer than 80 columns, every sentence
// whole, the summaries in one column, and one exit status line for each command.
TEST(CompanionCommandLine, HelpTextsAreWhole) {
  // The order matters, because entries are picked by index further down: 0 and 1 are the two
  // programs, 2 to 6 the ptmcfg commands, 7 to 9 `list`, `check` and `extract`.
  std::vector<std::pair<std::string, CompanionRun>> helps = {
      {"ptmcfg", test::run_ptmcfg({"--help"})}, {"ptmres", test::run_ptmres({"--help"})}};
  for (const char* command : {"show", "get", "set", "drivers", "install"}) {
    helps.emplace_back(command, test::run_ptmcfg({command, "--help"}));
  }
  for (const char* command : {"list", "check", "extract"}) {
    helps.emplace_back(command, test::run_ptmres({command, "--help"}));
  }
  for (const auto& [what, run] : helps) {
    EXPECT_EQ(run.status, 0) << what;
    std::size_t statuses = 0;
    std::size_t at = 0;
    while (at < run.out.size()) {
      const std::size_t end = run.out.find('\n', at);
      const std::string line = run.out.substr(at, end - at);
      // The size counts bytes, which equal columns as long as the help is plain ASCII.
      EXPECT_LE(line.size(), 80u) << what << ": " << line;
      // With a start position of 0, `rfind` can match at the beginning of the line and nowhere
      // else.
      statuses += line.rfind("Exit status", 0) == 0 ? 1 : 0;
      // Steps over the newline. When the help ends in one, the last step leaves `at` equal to the
      // size and the loop ends.
      at = end + 1;
    }
    EXPECT_EQ(statuses, 1u) << what;
  }
  // Taken after the last `emplace_back`, since growing the vector could move its elements and
  // leave the reference dangling.
  const std::string& cfg = helps[0].second.out;
  EXPECT_NE(cfg.find("  --help              this help; after a command, the command's own\n"),
            std::string::npos)
      << cfg;
  // The one command too long for the column has its summary below, in the column.
  EXPECT_NE(cfg.find("  install [-n] [--json] svga|printer [--] NAME\n"
                     "                                   installs a driver as the screen does\n"),
            std::string::npos);
  // The blanks are part of the match, so this pins the column as well as the words.
  EXPECT_NE(cfg.find("  show [--json]                    the 21 settings"), std::string::npos);
  // Index 8 is the help of `check`.
  EXPECT_NE(helps[8].second.out.find("Exit status: 0 nothing but notes found, 1 findings"),
            std::string::npos);
}

TEST(CompanionCommandLine, DoubleDashEndsTheOptions) {
  test::TempDir dir;
  // One entry of type "TEXT" with id 3 and two data bytes; these come back as the last three
  // fields of the listing below.
  const sample::Bytes library = sample::build_library({{"TEXT", 3, {'x', 0}}});
  ASSERT_TRUE(sample::write_file(dir.file("-odd.res"), library));
  // Without "--" the leading dash makes the file name an option, and an unknown one is a usage
  // error.
  const CompanionRun unknown = test::run_ptmres({"list", "-odd.res"});
  EXPECT_EQ(unknown.status, 2);
  const CompanionRun listed = test::run_ptmres({"list", "--", "-odd.res"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "0\t75\tTEXT\t3\t2\n");
  // Options may follow the arguments up to "--".
  const CompanionRun json = test::run_ptmres({"list", "--", "-odd.res", "--json"});
  // After "--" even `--json` is an argument, so `list` has two files where it takes one.
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err, "ptmres: list: too many arguments\nptmres: usage: ptmres [-C DIR] list "
                      "FILE [--json]\n");
  // With "./" in front the name no longer begins with a dash, so "--" is not needed and `--json`
  // still counts as an option.
  const CompanionRun after = test::run_ptmres({"list", "./-odd.res", "--json"});
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(after.out.substr(0, 2), "[\n");
}

} // namespace
} // namespace ptm
