// Two installations A and B sharing one PTM.RES through a hard link, as deduplicating tools leave
// archives, driven through the programs as built. An installation in A cut off (its journal left
// in A) while PTM.RES is whole, then an installation in B: whatever runs in A next never undoes
// B's edit, and what it shows is what B shows. And a reader in B while an edit in A holds
// PTM.RES waits for the edit and sees its end, never a library mid-edit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "reslib/journal.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/interrupted_edit.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace ptm::e2e {
namespace {

using sample::Bytes;
using test::ProgramResult;

constexpr int rounds = 50;
constexpr const char* installed_first = "Kestrel Prism 640"; // the sample's installed driver
constexpr const char* in_a = "Larch Quartz 1024";
constexpr const char* in_b = "Juniper Lumen 800";
constexpr const char* later = "Osprey Canvas 16";

// A program started and not yet waited for, its output going to unlinked files.
struct Started {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

// Opens a fresh unlinked temporary file; returns its descriptor, or -1.
int anonymous_file() {
  char name[] = "/tmp/ptm-race-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd >= 0) {
    ::unlink(name);
  }
  return fd;
}

// Returns everything in the file `fd`.
std::string read_all(int fd) {
  std::string text;
  char chunk[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n = 0; (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

// Starts `program` with `args` in `directory`, standard input on /dev/null, without waiting.
Started start_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& directory) {
  Started started{-1, anonymous_file(), anonymous_file()};
  started.pid = ::fork();
  if (started.pid == 0) {
    ::setsid();
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::chdir(directory.c_str()) != 0) {
      ::_exit(120);
    }
    ::dup2(in, 0);
    ::dup2(started.out, 1);
    ::dup2(started.err, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(121);
  }
  return started;
}

// Tells whether the started program is still running.
bool still_running(const Started& started) {
  int status = 0;
  return started.pid > 0 && ::waitpid(started.pid, &status, WNOHANG) == 0;
}

// Waits for the started program; returns what it did.
ProgramResult finish(Started& started) {
  ProgramResult result;
  int status = 0;
  if (started.pid > 0 && ::waitpid(started.pid, &status, 0) == started.pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  result.out = read_all(started.out);
  result.err = read_all(started.err);
  ::close(started.out);
  ::close(started.err);
  started = Started{};
  return result;
}

// Returns the name marked as installed in the output of ptmcfg drivers, or "" for none.
std::string marked(const std::string& listing) {
  const std::size_t at = listing.find("* ");
  return at == std::string::npos ? "" : listing.substr(at + 2, listing.find('\n', at) - at - 2);
}

class HardLinkRace : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(a.path.empty());
    ASSERT_FALSE(b.path.empty());
    ASSERT_TRUE(sample::write_file(a.file("PTM.EXE"), sample::sample_exe(sample::sample_block())));
    ASSERT_TRUE(sample::write_sample_driver_libraries(a.path));
    base = sample::read_file(a.file("PTM.RES"));
    exe = sample::read_file(a.file("PTM.EXE"));
    ASSERT_TRUE(sample::write_sample_driver_libraries(b.path));
  }

  // Puts both installations back as they started, A's PTM.RES shared with B through a link.
  void fresh() {
    ::unlink(a.file(journal_file_name).c_str());
    ::unlink(b.file("PTM.RES").c_str());
    ASSERT_TRUE(sample::write_file(a.file("PTM.RES"), base));
    ASSERT_TRUE(sample::write_file(a.file("PTM.EXE"), exe));
    ASSERT_TRUE(sample::write_file(b.file("PTM.EXE"), exe));
    ASSERT_EQ(::link(a.file("PTM.RES").c_str(), b.file("PTM.RES").c_str()), 0);
  }

  // Returns PTM.RES as `make` leaves it from `from`, made in a directory of its own.
  Bytes made_from(const Bytes& from, const std::vector<std::string>& args) {
    const test::TempDir scratch{test::memory_backed_base()};
    EXPECT_TRUE(sample::write_sample_driver_libraries(scratch.path));
    EXPECT_TRUE(sample::write_file(scratch.file("PTM.RES"), from));
    EXPECT_TRUE(sample::write_file(scratch.file("PTM.EXE"), exe));
    EXPECT_EQ(test::run_program(PTMCFG_BINARY, args, scratch.path).status, 0);
    return sample::read_file(scratch.file("PTM.RES"));
  }

  test::TempDir a{test::memory_backed_base()};
  test::TempDir b{test::memory_backed_base()};
  Bytes base;
  Bytes exe;
};

// An installation in A cut off while PTM.RES is whole (its journal made, nothing written; or
// everything written, the commit not made), an installation in B, then one command in A: B's
// edit stands (or A's command made its own edit on top of it), A's readers show what B's do, and
// A's -n ends as the command without it then does. Counted over 50 rounds and every kind of
// command: none broken.
TEST_F(HardLinkRace, AJournalLeftInAIsNeverAppliedOverAnEditInB) {
  const Bytes a_done = made_from(base, {"install", "svga", in_a});
  struct Command {
    const char* program;
    std::vector<std::string> args;
    bool edits;
    bool predicts = false; // -n: the command without it follows, and must end as it said
  };
  const std::vector<Command> commands = {
      {PTMCFG_BINARY, {"show"}, false},
      {PTMCFG_BINARY, {"drivers", "svga"}, false},
      {PTMCFG_BINARY, {"set", "-n", "page_delay=3"}, false, true},
      {PTMCFG_BINARY, {"install", "-n", "svga", later}, false, true},
      {PTMRES_BINARY, {"list", "PTM.RES"}, false},
      {PTMCFG_BINARY, {"set", "page_delay=3"}, true},
      {PTMCFG_BINARY, {"install", "svga", later}, true},
      {PTMINSTL_BINARY, {}, true},
  };
  int broken = 0;
  std::string why;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    fresh();
    const bool written = round % 2 == 1;
    const std::string a_library = a.file("PTM.RES");
    ASSERT_TRUE(test::cut_off_edit(
        a.path, [] { return test::install_driver_named(DriverKind::svga, in_a); },
        [written, &a_done, &a_library](const test::EditStep& step) {
          return written
                     ? step.kind == FileEventKind::sync && sample::read_file(a_library) == a_done
                     : step.index == 0;
        }));
    ASSERT_EQ(sample::read_file(a.file("PTM.RES")), written ? a_done : base);
    const ProgramResult in_b_run =
        test::run_program(PTMCFG_BINARY, {"install", "svga", in_b}, b.path);
    ASSERT_EQ(in_b_run.status, 0) << in_b_run.err;
    const Bytes after_b = sample::read_file(b.file("PTM.RES"));
    const Command& c = commands[static_cast<std::size_t>(round) % commands.size()];
    const ProgramResult in_a_run = test::run_program(c.program, c.args, a.path);
    const Bytes now = sample::read_file(a.file("PTM.RES"));
    bool whole = now == after_b;
    if (!whole && c.edits && in_a_run.status == 0 && c.args.size() == 3) {
      whole = now == made_from(after_b, c.args); // A's own installation, made over B's
    }
    if (!c.edits && !c.predicts) {
      // What B shows of the same file, beside no journal.
      const ProgramResult in_b_view = test::run_program(c.program, c.args, b.path);
      whole = whole && in_a_run.status == 0 && in_a_run.out == in_b_view.out &&
              (c.args[0] != "drivers" || marked(in_a_run.out) == in_b);
    }
    if (c.predicts) {
      // What it said, B shows too where it goes ahead; the run without -n then ends alike.
      const bool shown =
          in_a_run.status != 0 || in_a_run.out == test::run_program(c.program, c.args, b.path).out;
      std::vector<std::string> real = c.args;
      std::erase(real, std::string("-n"));
      const ProgramResult real_run = test::run_program(c.program, real, a.path);
      const Bytes after = sample::read_file(a.file("PTM.RES"));
      const bool made = after == after_b || (real_run.status == 0 && real.size() == 3 &&
                                             after == made_from(after_b, real));
      whole = whole && shown && made && real_run.status == in_a_run.status &&
              (real_run.status == 0 || real_run.err == in_a_run.err);
    }
    if (!whole) {
      ++broken;
      why += "round " + std::to_string(round) + " (" + (c.args.empty() ? "ptminstl" : c.args[0]) +
             "): " + in_a_run.err;
    }
    ASSERT_EQ(sample::read_file(b.file("PTM.EXE")), exe);
  }
  EXPECT_EQ(broken, 0) << why;
}

// An installation in A held at one of its first steps, PTM.RES under its lock: a reader in B
// with -w waits for it and then shows the driver A installed; one without -w says PTM.RES is in
// use; neither ever shows a library mid-edit. Then A and B at once, an installation after
// another in A and readers in B: every reader shows one of the two drivers installed.
TEST_F(HardLinkRace, AReaderInBWaitsForAnEditInA) {
  int broken = 0;
  std::string why;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    fresh();
    test::HeldEdit held;
    ASSERT_TRUE(test::hold_edit(
        a.path, [] { return test::install_driver_named(DriverKind::svga, in_a); },
        test::at_step(static_cast<unsigned>(round % 4)), held));
    const ProgramResult impatient = test::run_program(PTMCFG_BINARY, {"drivers", "svga"}, b.path);
    Started patient = start_program(PTMCFG_BINARY, {"-w", "20", "drivers", "svga"}, b.path);
    Started lister = start_program(PTMRES_BINARY, {"list", "PTM.RES"}, b.path);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool waited = still_running(patient) && still_running(lister);
    ASSERT_TRUE(test::resume_edit(held));
    const ProgramResult after = finish(patient);
    const ProgramResult listed = finish(lister);
    const bool right = impatient.status == 75 && impatient.err == "ptmcfg: PTM.RES is in use\n" &&
                       impatient.out.empty() && waited && after.status == 0 &&
                       marked(after.out) == in_a && listed.status == 0 &&
                       listed.out.find(in_a) != std::string::npos;
    if (!right) {
      ++broken;
      why += "round " + std::to_string(round) + ": " + impatient.err + after.out + after.err +
             listed.err + (waited ? "" : " (a reader did not wait)") + "\n";
    }
  }
  EXPECT_EQ(broken, 0) << why;

  // Free running: A installs one driver after the other while B reads.
  fresh();
  const pid_t installer = ::fork();
  if (installer == 0) {
    int failed = 0;
    for (int k = 0; k < 40; ++k) {
      const char* name = k % 2 == 0 ? in_a : installed_first;
      failed +=
          test::run_program(PTMCFG_BINARY, {"-w", "20", "install", "svga", name}, a.path).status ==
                  0
              ? 0
              : 1;
    }
    ::_exit(failed == 0 ? 0 : 1);
  }
  int readers = 0;
  int seen_wrong = 0;
  std::string wrong;
  int status = 0;
  bool installing = true;
  while ((installing || readers < 100) && readers < 1000) {
    installing = installing && ::waitpid(installer, &status, WNOHANG) == 0;
    const ProgramResult read =
        test::run_program(PTMCFG_BINARY, {"-w", "20", "drivers", "svga"}, b.path);
    const std::string name = marked(read.out);
    if (read.status != 0 || (name != in_a && name != installed_first)) {
      ++seen_wrong;
      wrong += std::to_string(read.status) + " [" + name + "] " + read.err;
    }
    ++readers;
  }
  if (installing) {
    ASSERT_EQ(::waitpid(installer, &status, 0), installer);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GE(readers, 100);
  EXPECT_EQ(seen_wrong, 0) << wrong;
}

} // namespace
} // namespace ptm::e2e
