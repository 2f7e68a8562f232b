// The companions as the programs built: exit statuses, standard output and error as the
// process's own, a closed standard output that must not land in PTM.EXE, a full one, standard
// input for a text file, and the same bytes whatever the locale.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "companion_run.h"
#include "config/config_block.h"
#include "sample/sample_files.h"
#include "sample/sample_texts.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

// How a program is started.
struct Start {
  std::vector<std::string> args{}; // the program first
  std::vector<std::string> environment{};
  bool close_stdout = false;
  bool close_stdin = false;
  std::string stdout_file{}; // when set, standard output goes there
  std::string input{};       // fed to standard input
  rlim_t file_limit = 0;     // when set, the largest file the program may write, in bytes
};

// What a started program did.
struct Finish {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads `fd` to its end.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// Runs the program of `start` and waits for it.
Finish run_program(const Start& start) {
  int out[2], err[2], in[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0 || ::pipe(in) != 0) {
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The program as shipped, whatever the test process does with SIGXFSZ.
    std::signal(SIGXFSZ, SIG_DFL);
    if (start.file_limit != 0) {
      const rlimit limit{start.file_limit, start.file_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (start.close_stdin) {
      ::close(0);
    } else {
      ::dup2(in[0], 0);
    }
    ::dup2(err[1], 2);
    if (start.close_stdout) {
      ::close(1);
    } else if (!start.stdout_file.empty()) {
      const int fd = ::open(start.stdout_file.c_str(), O_WRONLY);
      ::dup2(fd, 1);
    } else {
      ::dup2(out[1], 1);
    }
    for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1]}) {
      ::close(fd);
    }
    std::vector<char*> argv;
    for (const std::string& a : start.args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : start.environment) {
      envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  ::close(in[0]);
  (void)::write(in[1], start.input.data(), start.input.size());
  ::close(in[1]);
  Finish finish;
  finish.out = read_all(out[0]);
  finish.err = read_all(err[0]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  finish.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return finish;
}

class CompanionProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    ConfigBlock block = sample::sample_block();
    write_text(block, field::drive_map, "\x81\x01\xF0"); // glyphs on the way out
    ASSERT_TRUE(test::write_installation(dir.path, block));
    exe_before = sample::read_file(dir.file("PTM.EXE"));
  }

  test::TempDir dir;
  sample::Bytes exe_before;
};

TEST_F(CompanionProcessTest, ResultsOnStandardOutputErrorsOnStandardError) {
  const Finish shown = run_program({.args = {PTMCFG_BINARY, "-C", dir.path, "get", "drive_map"}});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, "\u00FC\u263A\u2261\n");
  EXPECT_EQ(shown.err, "");
  const Finish unknown = run_program({.args = {PTMCFG_BINARY, "remove", "svga", "None"}});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "ptmcfg: unknown command 'remove'\nptmcfg: try 'ptmcfg --help'\n");
  const Finish missing = run_program({.args = {PTMRES_BINARY, "-C", dir.path, "list", "NONE.RES"}});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "ptmres: NONE.RES: no such file in " + dir.path + "\n");
}

TEST_F(CompanionProcessTest, TheSameBytesWhateverTheLocale) {
  std::string first;
  for (const std::vector<std::string>& environment : {std::vector<std::string>{},
                                                      {"LC_ALL=C"},
                                                      {"LC_ALL=POSIX"},
                                                      {"LANG=tr_TR.UTF-8"},
                                                      {"LC_ALL=C.UTF-8"},
                                                      {"LC_CTYPE=en_US.ISO-8859-1"}}) {
    const Finish run = run_program({.args = {PTMCFG_BINARY, "-C", dir.path, "set", "-n",
                                             "drive_map=\u00E9\u2261i", "menu_type=drop down"},
                                    .environment = environment});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "drive_map: \u00FC\u263A\u2261 -> \u00E9\u2261I\n"
                       "menu_type: PULL DOWN -> DROP DOWN\n");
  }
}

// A standard output closed when the program started is no place for results: a command that
// has results for it fails at once (before any file is touched), and nothing lands in /dev/null
// or in PTM.EXE; one that has none runs as usual. PTM.EXE never gets the closed descriptor.
TEST_F(CompanionProcessTest, AClosedStandardOutputIsAFailureNotASilence) {
  const std::string closed = "standard output: Bad file descriptor\n";
  const struct {
    std::vector<std::string> args; // behind the program
    bool ptmcfg;
  } printing[] = {
      {{"show"}, true},
      {{"get", "page_delay"}, true},
      {{"drivers", "svga"}, true},
      {{"set", "-n", "page_delay=9"}, true},
      {{"set", "--json", "page_delay=9"}, true},
      {{"install", "-n", "svga", "None"}, true},
      {{"--help"}, true},
      {{"set", "--version"}, true},
      {{"list", "PTM.RES"}, false},
      {{"check", "PTM.RES"}, false},
      {{"extract", "PTM.RES", "GRAF", "255", "-"}, false},
      {{"build-texts", "-", "-"}, false},
  };
  for (const auto& p : printing) {
    std::vector<std::string> args = {p.ptmcfg ? PTMCFG_BINARY : PTMRES_BINARY, "-C", dir.path};
    args.insert(args.end(), p.args.begin(), p.args.end());
    const Finish run = run_program({.args = args, .close_stdout = true, .input = "3\tStop\n"});
    EXPECT_EQ(run.status, 1) << p.args[0];
    EXPECT_EQ(run.err, std::string(p.ptmcfg ? "ptmcfg: " : "ptmres: ") + closed) << p.args[0];
  }
  EXPECT_EQ(sample::read_file(dir.file("PTM.EXE")), exe_before);
  // Without results for standard output: done as usual.
  const Finish set = run_program(
      {.args = {PTMCFG_BINARY, "-C", dir.path, "set", "page_delay=9"}, .close_stdout = true});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(read_word(test::block_on_file(dir.file("PTM.EXE")), field::page_delay), 9);
  const Finish extracted = run_program(
      {.args = {PTMRES_BINARY, "-C", dir.path, "extract", "PTM.RES", "GRAF", "255", "driver.bin"},
       .close_stdout = true});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_TRUE(test::file_exists(dir.file("driver.bin")));
}

// Standard input closed when the program started is no text file and no library: "-" then
// fails, and no library is made of nothing.
TEST_F(CompanionProcessTest, AClosedStandardInputIsAFailure) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"build-texts", "-", "OUT.RES"},
        {"list", "-"},
        {"check", "-"},
        {"texts", "-"},
        {"extract", "-", "TEXT", "1", "x.bin"}}) {
    std::vector<std::string> argv = {PTMRES_BINARY, "-C", dir.path};
    argv.insert(argv.end(), args.begin(), args.end());
    const Finish run = run_program({.args = argv, .close_stdin = true});
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.err, "ptmres: standard input: Bad file descriptor\n") << args[0];
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(test::file_exists(dir.file("OUT.RES")));
  EXPECT_FALSE(test::file_exists(dir.file("x.bin")));
  // Standard input closed does not matter where no "-" reads it.
  const Finish listed = run_program(
      {.args = {PTMRES_BINARY, "-C", dir.path, "list", "PTM.RES"}, .close_stdin = true});
  EXPECT_EQ(listed.status, 0) << listed.err;
}

// "-" reads a library from standard input, pipe or file, as build-texts reads its text file.
TEST_F(CompanionProcessTest, ALibraryFromStandardInput) {
  const sample::Bytes bytes = sample::read_file(dir.file("PTM.RES"));
  const std::string library(bytes.begin(), bytes.end());
  const Finish from_file =
      run_program({.args = {PTMRES_BINARY, "-C", dir.path, "list", "PTM.RES"}});
  const Finish listed = run_program({.args = {PTMRES_BINARY, "list", "-"}, .input = library});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, from_file.out);
  const Finish checked = run_program({.args = {PTMRES_BINARY, "check", "-"}, .input = library});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  const Finish extracted =
      run_program({.args = {PTMRES_BINARY, "extract", "-", "GRAF", "255", "-"}, .input = library});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(extracted.out.size(), 327u);
  const Finish nothing = run_program({.args = {PTMRES_BINARY, "list", "-"}, .input = ""});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err, "ptmres: -: not a library: 0 bytes, shorter than its 75-byte header\n");
}

TEST_F(CompanionProcessTest, AStandardOutputThatTakesNothingIsAFailure) {
  const Finish run =
      run_program({.args = {PTMCFG_BINARY, "-C", dir.path, "show"}, .stdout_file = "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ptmcfg: standard output: No space left on device\n");
}

// Under a file size limit a write that would lengthen PTM.EXE or grow PTM.RES comes back short
// and is reported with its directory and the system's reason, instead of the signal killing the
// program in its middle; the file is as it was, and the message says no other.
TEST_F(CompanionProcessTest, AWritePastTheFileSizeLimitIsReported) {
  sample::Bytes exe = exe_before;
  exe.resize(config_block_offset + 10); // ends inside the block: a save lengthens it
  ASSERT_TRUE(sample::write_file(dir.file("PTM.EXE"), exe));
  const Finish set = run_program({.args = {PTMCFG_BINARY, "-C", dir.path, "set", "page_delay=9"},
                                  .file_limit = config_block_offset + 10});
  EXPECT_EQ(set.status, 1);
  EXPECT_EQ(set.err, "ptmcfg: " + dir.path +
                         ": PTM.EXE: Update error: File too large (file size limit exceeded)\n");
  EXPECT_EQ(sample::read_file(dir.file("PTM.EXE")), exe);
  // Nothing installed and PTM.RES 50 bytes short of the limit: the driver cannot be appended
  // in full, and the part that was is rolled back.
  const sample::Bytes library = sample::build_library({{"TEXT", 1, sample::Bytes(900, 'x')}});
  ASSERT_TRUE(sample::write_file(dir.file("PTM.RES"), library));
  const Finish install =
      run_program({.args = {PTMCFG_BINARY, "-C", dir.path, "install", "svga", "Larch Quartz 1024"},
                   .file_limit = library.size() + 50});
  EXPECT_EQ(install.status, 1);
  EXPECT_EQ(install.err, "ptmcfg: " + dir.path +
                             ": PTM.RES: Write error: File too large (file size limit exceeded)\n");
  EXPECT_EQ(sample::read_file(dir.file("PTM.RES")), library);
  EXPECT_FALSE(std::filesystem::exists(dir.file("PTMINSTL.JNL")));
}

// gettext's library does not report a write the file size limit cuts short: a template or a
// PO file that could be written in memory only in part is a failure, not a shorter file.
TEST_F(CompanionProcessTest, APoFileCutShortByTheFileSizeLimitIsAFailure) {
  const Finish pot = run_program({.args = {PTMRES_BINARY, "pot"}, .file_limit = 4096});
  EXPECT_EQ(pot.status, 1);
  EXPECT_EQ(pot.out, "");
  EXPECT_EQ(pot.err, "ptmres: cannot write the PO template: only 4096 bytes of it could be "
                     "written in memory\n");
  ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"), sample::sample_text_library()));
  const Finish po = run_program(
      {.args = {PTMRES_BINARY, "-C", dir.path, "po", "PTMINSTL.RES"}, .file_limit = 4096});
  EXPECT_EQ(po.status, 1);
  EXPECT_EQ(po.out, "");
  EXPECT_EQ(po.err, "ptmres: cannot write the PO file: only 4096 bytes of it could be written "
                    "in memory\n");
  // Under a limit above their size both are written whole.
  const Finish whole = run_program({.args = {PTMRES_BINARY, "pot"}, .file_limit = 1 << 20});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(whole.out, test::run_ptmres({"pot"}).out);
}

TEST_F(CompanionProcessTest, ATextFileFromStandardInput) {
  const Finish built =
      run_program({.args = {PTMRES_BINARY, "-C", dir.path, "build-texts", "-", "NEW.RES"},
                   .input = "3\tStop\n"});
  EXPECT_EQ(built.status, 0) << built.err;
  const Finish shown = run_program({.args = {PTMRES_BINARY, "-C", dir.path, "texts", "NEW.RES"}});
  EXPECT_EQ(shown.out, "3\tStop\n");
  const Finish bad =
      run_program({.args = {PTMRES_BINARY, "-C", dir.path, "build-texts", "-", "BAD.RES"},
                   .input = "3 Stop\n"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "ptmres: -:1: no tab: a line is a slot number, a tab and the text\n");
}

} // namespace
} // namespace ptm
