// The companions as the programs built: exit statuses, standard output and error as the
// process's own, a closed standard output that must not land in PTM.EXE, a full one and a broken
// pipe after a change, a failure with --json as one JSON object, standard input for a text
// file, and the same bytes whatever the locale.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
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
  bool broken_pipe = false;  // standard output a pipe whose reading end is closed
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
    // The program as shipped, whatever the test process does with SIGXFSZ and SIGPIPE.
    std::signal(SIGXFSZ, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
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
    } else if (start.broken_pipe) {
      int nobody[2];
      if (::pipe(nobody) == 0) {
        ::close(nobody[0]);
        ::dup2(nobody[1], 1);
        ::close(nobody[1]);
      }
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
  // A program that ends before it reads its input closes the pipe: the write then fails with
  // EPIPE, and no SIGPIPE ends the test process.
  const auto previous_sigpipe = std::signal(SIGPIPE, SIG_IGN);
  (void)!::write(in[1], start.input.data(), start.input.size());
  std::signal(SIGPIPE, previous_sigpipe);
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

// Holds the lock of the file `path` as another run would, from construction to destruction.
struct HeldLock {
  explicit HeldLock(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldLock() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  int fd;
  bool held = false;
};

// Every exit status of the table, once each: 0 done, 1 failed, 2 usage, 75 in use (after -w),
// and 4 where the change was made but standard output would not take its report (full, or a
// pipe nobody reads, which does not end the run by its signal). A standard output closed at the
// start is found before anything is changed: 1.
TEST_F(CompanionProcessTest, EveryExitStatusOnce) {
  const sample::Bytes library_before = sample::read_file(dir.file("PTM.RES"));
  test::TempDir empty;
  enum class Held : std::uint8_t { none, exe, library };
  const struct {
    const char* what;
    std::vector<std::string> args; // behind the program and -C
    Start how;
    Held held;
    int status;
    int page_delay;       // what PTM.EXE holds afterwards
    bool library_changed; // PTM.RES is no longer what it was
  } cases[] = {
      {"done", {"set", "page_delay=9"}, {}, Held::none, 0, 9, false},
      {"no PTM.EXE", {"-C", empty.path, "set", "page_delay=9"}, {}, Held::none, 1, 5, false},
      {"unknown setting", {"set", "page_dela=9"}, {}, Held::none, 2, 5, false},
      {"PTM.EXE in use", {"-w", "0.1", "set", "page_delay=9"}, {}, Held::exe, 75, 5, false},
      {"PTM.RES in use",
       {"-w", "0.1", "install", "svga", "Larch Quartz 1024"},
       {},
       Held::library,
       75,
       5,
       false},
      {"set, standard output full",
       {"set", "--json", "page_delay=9"},
       {.stdout_file = "/dev/full"},
       Held::none,
       4,
       9,
       false},
      {"set, a broken pipe",
       {"set", "--json", "page_delay=9"},
       {.broken_pipe = true},
       Held::none,
       4,
       9,
       false},
      {"install, standard output full",
       {"install", "--json", "svga", "Larch Quartz 1024"},
       {.stdout_file = "/dev/full"},
       Held::none,
       4,
       5,
       true},
      {"standard output closed at the start",
       {"set", "--json", "page_delay=9"},
       {.close_stdout = true},
       Held::none,
       1,
       5,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sample::write_file(dir.file("PTM.EXE"), exe_before));
    ASSERT_TRUE(sample::write_file(dir.file("PTM.RES"), library_before));
    const HeldLock lock(c.held == Held::exe       ? dir.file("PTM.EXE")
                        : c.held == Held::library ? dir.file("PTM.RES")
                                                  : std::string("/nonexistent"));
    ASSERT_EQ(lock.held, c.held != Held::none);
    Start start = c.how;
    start.args = {PTMCFG_BINARY, "-C", dir.path};
    start.args.insert(start.args.end(), c.args.begin(), c.args.end());
    const Finish run = run_program(start);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(read_word(test::block_on_file(dir.file("PTM.EXE")), field::page_delay), c.page_delay);
    EXPECT_EQ(sample::read_file(dir.file("PTM.RES")) != library_before, c.library_changed);
    EXPECT_FALSE(test::file_exists(dir.file("PTMINSTL.JNL")));
  }
  // ptmres, which waits as long as the installer for an edit, says the same of a file in use.
  const HeldLock lock(dir.file("PTM.RES"));
  ASSERT_TRUE(lock.held);
  const Finish listed = run_program({.args = {PTMRES_BINARY, "-C", dir.path, "list", "PTM.RES"}});
  EXPECT_EQ(listed.status, 75);
  EXPECT_EQ(listed.err,
            "ptmres: PTM.RES: in use by another program (a running ptminstl or ptmcfg)\n");
}

// A failure with --json writes one object on standard output, {"error": {...}}, beside the
// warnings said before it; standard error has the same lines as without --json. A success
// carries its warnings in its own object.
TEST_F(CompanionProcessTest, AFailureWithJsonIsOneErrorObject) {
  const std::string here = std::filesystem::canonical(dir.path).string();
  const std::string held = "in use by another program (a running ptminstl or ptmcfg)";
  const std::string read_only_warning =
      "warning: the installer would not start here: PTM.EXE: read-only";
  const std::string damaged =
      here + ": PTM.RES: damaged: entry 4 (PDRV/0 at 633): cut short: its 197 data bytes run "
             "past the end of the file, at 700";
  enum class Setup : std::uint8_t {
    none,
    no_exe,
    read_only_exe,
    held_library,
    damaged_library,
    both
  };
  // The JSON text of a string, of null for an empty one.
  const auto text = [](const std::string& t) { return t.empty() ? "null" : "\"" + t + "\""; };
  // The error object as parsed_json writes it, its warnings beside it.
  const auto error = [&](int status, const std::string& file, const std::string& message,
                         const std::string& cause, const std::string& warning = "") {
    return "{\"error\":{\"cause\":" + text(cause) + ",\"file\":" + text(file) +
           ",\"message\":" + text(message) + ",\"status\":" + std::to_string(status) + "}" +
           (warning.empty() ? "" : ",\"warnings\":[" + text(warning) + "]") + "}";
  };
  const struct {
    const char* program;
    std::vector<std::string> args; // --json among them
    Setup setup;
    int status;
    std::string json; // as parsed_json writes it
  } cases[] = {
      {PTMCFG_BINARY,
       {"show", "--json"},
       Setup::no_exe,
       1,
       error(1, here + "/PTM.EXE", "Error locating PTM.EXE: no such file in " + here,
             "no such file in " + here)},
      {PTMCFG_BINARY,
       {"set", "--json", "page_dela=9"},
       Setup::none,
       2,
       error(2, "", "unknown setting 'page_dela' (did you mean 'page_delay'?)", "")},
      {PTMCFG_BINARY,
       {"set", "--json", "page_delay=9"},
       Setup::read_only_exe,
       1,
       error(1, here + "/PTM.EXE", "Error locating PTM.EXE: read-only", "read-only")},
      {PTMCFG_BINARY,
       {"set", "--json", "page_delay=5"},
       Setup::read_only_exe,
       0,
       "{\"changed\":false,\"changes\":[],\"warnings\":[" + text(read_only_warning) + "]}"},
      {PTMCFG_BINARY,
       {"drivers", "--json", "svga"},
       Setup::held_library,
       75,
       error(75, here + "/PTM.RES", "PTM.RES is in use", held)},
      {PTMCFG_BINARY,
       {"install", "--json", "svga", "Larch Quartz 1024"},
       Setup::both,
       1,
       error(1, here + "/PTM.RES", damaged, "", read_only_warning)},
      {PTMRES_BINARY,
       {"list", "--json", "NONE.RES"},
       Setup::none,
       1,
       error(1, here + "/NONE.RES", "NONE.RES: no such file in " + here,
             "no such file in " + here)},
      {PTMRES_BINARY,
       {"check", "--json", "PTM.RES"},
       Setup::held_library,
       75,
       error(75, here + "/PTM.RES", "PTM.RES: " + held, held)},
  };
  const sample::Bytes library_before = sample::read_file(dir.file("PTM.RES"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    ASSERT_TRUE(sample::write_file(dir.file("PTM.RES"), library_before));
    ::chmod(dir.file("PTM.EXE").c_str(), 0644);
    if (c.setup == Setup::read_only_exe || c.setup == Setup::both) {
      ASSERT_EQ(::chmod(dir.file("PTM.EXE").c_str(), 0444), 0);
    }
    if (c.setup == Setup::damaged_library || c.setup == Setup::both) {
      ASSERT_EQ(::truncate(dir.file("PTM.RES").c_str(), 700), 0);
    }
    if (c.setup == Setup::no_exe) {
      ASSERT_EQ(::rename(dir.file("PTM.EXE").c_str(), dir.file("PTM.BAK").c_str()), 0);
    }
    const HeldLock lock(c.setup == Setup::held_library ? dir.file("PTM.RES")
                                                       : std::string("/nonexistent"));
    std::vector<std::string> args = {c.program, "-C", dir.path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Finish with_json = run_program({.args = args});
    std::erase(args, std::string("--json"));
    const Finish without = run_program({.args = args});
    EXPECT_EQ(with_json.status, c.status) << with_json.err;
    EXPECT_EQ(with_json.err, without.err);
    EXPECT_EQ(test::parsed_json(with_json.out), c.json) << with_json.out;
    if (c.setup == Setup::no_exe) {
      ASSERT_EQ(::rename(dir.file("PTM.BAK").c_str(), dir.file("PTM.EXE").c_str()), 0);
    }
  }
  ::chmod(dir.file("PTM.EXE").c_str(), 0644);
}

// Under a file size limit, build-texts tells the limit from input it cannot read: its PO file
// is read through a copy in memory, which the limit stops; the library it makes is written
// under the limit too.
TEST_F(CompanionProcessTest, BuildTextsTellsAFileSizeLimitFromUnreadableInput) {
  const std::string pot = test::run_ptmres({"pot"}).out;
  ASSERT_GT(pot.size(), 4096u);
  ASSERT_TRUE(test::write_text_file(dir.file("t.pot"), pot));
  const Finish limited =
      run_program({.args = {PTMRES_BINARY, "-C", dir.path, "build-texts", "t.pot", "NEW.RES"},
                   .file_limit = 4096});
  EXPECT_EQ(limited.status, 1);
  EXPECT_EQ(limited.err, "ptmres: t.pot: not read: its copy for the PO reader would pass the "
                         "file size limit: File too large (file size limit exceeded)\n");
  EXPECT_FALSE(test::file_exists(dir.file("NEW.RES")));
  const Finish missing =
      run_program({.args = {PTMRES_BINARY, "-C", dir.path, "build-texts", "none.po", "NEW.RES"}});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "ptmres: none.po: No such file or directory\n");
}

} // namespace
} // namespace ptm
