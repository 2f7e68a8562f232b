// ptmcfg install against the driver screen: PTM.RES after `ptmcfg install` is byte for byte what
// marking the same entry on the driver screen and pressing F10 leaves in a headless run of the
// installer, for every entry of both kinds and after every failure injected into the
// installation; names matched as the installer matches them; -n; and the errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "companion_run.h"
#include "companions/command_line.h"
#include "companions/driver_commands.h"
#include "companions/program_spec.h"
#include "console/headless.h"
#include "main/main_flow.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "reslib/journal.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "screens/driver_install.h"
#include "support/child_run.h"
#include "support/installer_run.h"
#include "support/library_states.h"
#include "support/program_run.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using sample::Bytes;
using sample::SampleEntry;
using test::CompanionRun;

// A failure injected into an installation: the `nth` call of one seam from where it begins.
struct Fault {
  enum class Seam : std::uint8_t { none, file, allocation } seam = Seam::none;
  unsigned nth = 0;
  FileFault file_fault = FileFault::error;
};

// How many calls of the seams a stretch of a run made.
struct Calls {
  unsigned file = 0;
  unsigned allocations = 0;
};

// Arms `fault` as the `skip.file + nth`-th file call or the `skip.allocations + nth`-th
// allocation from now on; counts from here either way.
void arm(const Fault& fault, const Calls& skip = {}) {
  const bool file = fault.seam == Fault::Seam::file;
  const bool allocation = fault.seam == Fault::Seam::allocation;
  fail_file_call_at(file ? skip.file + fault.nth : 0, fault.file_fault);
  fail_allocation_at(allocation ? skip.allocations + fault.nth : 0);
}

void disarm() {
  fail_file_call_at(0, FileFault::error);
  fail_allocation_at(0);
}

// Returns the word ptmcfg takes for `kind`.
const char* kind_word(DriverKind kind) {
  return kind == DriverKind::svga ? "svga" : "printer";
}

// What the installer's driver screen left: PTM.RES, and the text of the status line when a
// failure was shown there ("" when none was).
struct ScreenResult {
  Bytes main_library;
  std::string message;
  Calls calls; // those of the installation itself
};

class InstallTest : public ::testing::Test {
protected:
  void SetUp() override {
    restore_default_messages();
    fresh();
  }
  void TearDown() override {
    disarm();
    stop_headless();
  }

  // Makes the test's directory the sample installation again.
  void fresh() {
    ASSERT_TRUE(test::write_installation(dir.path, sample::sample_block()));
    exe_before = sample::read_file(dir.file("PTM.EXE"));
  }
  // Replaces the library `name` with one holding `entries`; returns its bytes.
  Bytes library(const std::string& name, const std::vector<SampleEntry>& entries) {
    const Bytes bytes = sample::build_library(entries);
    EXPECT_TRUE(sample::write_file(dir.file(name), bytes));
    return bytes;
  }
  Bytes main_library() const { return sample::read_file(dir.file("PTM.RES")); }
  // Returns the directory the run works in, as its messages name it.
  static std::string here() {
    char path[4096];
    return ::getcwd(path, sizeof path) != nullptr ? path : "";
  }
  // Returns the installer's message `screen_message` as ptmcfg tells it: a failed write of
  // PTM.RES names the directory and the file (the seam's failures give no system's reason).
  static std::string told(const std::string& screen_message) {
    return screen_message == "Write error" ? here() + ": PTM.RES: Write error" : screen_message;
  }
  bool exe_unchanged() const { return sample::read_file(dir.file("PTM.EXE")) == exe_before; }

  // The catalog of `kind` as ptmcfg drivers lists it; `installed` is the marked entry.
  std::vector<std::string> listed(DriverKind kind, std::uint16_t& installed) {
    const CompanionRun run = test::run_ptmcfg({"drivers", kind_word(kind)});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < run.out.size()) {
      const std::size_t end = run.out.find('\n', at);
      if (run.out.compare(at, 2, "* ") == 0) {
        installed = static_cast<std::uint16_t>(names.size());
      }
      names.push_back(run.out.substr(at + 2, end - at - 2));
      at = end + 1;
    }
    return names;
  }

  // Runs the installer: the driver screen of `kind`, the cursor up from the installed entry to
  // "None" and down to entry `index`, Enter, F10 (with `fault` armed as it is read), a key for
  // a message, and F9 at the main menu. Returns what it left.
  ScreenResult install_on_screen(DriverKind kind, std::uint16_t installed, std::uint16_t index,
                                 const Fault& fault = {}) {
    std::vector<KeyCode> keys{kind == DriverKind::svga ? key::f2 : key::f3};
    keys.insert(keys.end(), installed, key::up);
    keys.insert(keys.end(), index, key::down);
    keys.push_back(key::enter);
    keys.push_back(key::f10);
    const int f10_read = static_cast<int>(keys.size());
    keys.push_back('x');
    keys.push_back(key::f9);
    ScreenResult result;
    int reads = 0;
    HeadlessOptions options;
    options.at_key_read = [&] {
      if (++reads == f10_read) {
        arm(fault);
      } else if (reads == f10_read + 1) {
        // The installation is over: a failure waits for a key, a success shows the menu.
        result.calls = {file_calls(), allocation_calls()};
        disarm();
        if (headless_stats().bells > 0) {
          result.message = test::row_text(25);
          result.message.erase(result.message.find_last_not_of(' ') + 1);
        }
      }
    };
    const test::RunResult run = test::run_installer_with(keys, options);
    disarm();
    EXPECT_EQ(run.status, exit_aborted);
    EXPECT_EQ(run.out, "Aborted\r\n");
    EXPECT_GT(reads, f10_read + 1) << "the run did not come back to the main menu";
    result.main_library = main_library();
    return result;
  }

  // The file calls and allocations ptmcfg install makes before its installation begins: those
  // of opening what the driver screen of `kind` works on (PTM.EXE takes neither), looking up
  // the installed driver and comparing it with catalog entry `chosen`.
  Calls opening_calls(DriverKind kind, std::uint16_t chosen) {
    disarm();
    DriverOffer offer;
    Output output;
    EXPECT_TRUE(open_driver_offer(kind, offer, output, FileAccess::update)) << output.err;
    CatalogTrouble trouble = CatalogTrouble::none;
    find_installed_driver_reporting(kind, offer.main_library, offer.catalog, trouble);
    EXPECT_EQ(
        compare_installed(kind, offer.main_library, offer.driver_library, offer.catalog, chosen),
        InstalledCopy::differs);
    const Calls calls{file_calls(), allocation_calls()};
    close_driver_offer(offer);
    return calls;
  }

  test::TempDir dir{test::memory_backed_base()};
  Bytes exe_before;
};

TEST_F(InstallTest, EveryEntryOfBothKindsAsTheScreenInstallsIt) {
  int compared = 0;
  for (DriverKind kind : {DriverKind::svga, DriverKind::printer}) {
    std::uint16_t installed = 0;
    const std::vector<std::string> names = listed(kind, installed);
    ASSERT_GT(installed, 0);
    for (std::uint16_t index = 0; index < names.size(); ++index) {
      SCOPED_TRACE(names[index]);
      fresh();
      const Bytes before = main_library();
      const ScreenResult screen = install_on_screen(kind, installed, index);
      EXPECT_EQ(screen.message, "");
      // The screen installs the installed one again (it moves to the end); ptmcfg leaves it.
      EXPECT_NE(screen.main_library, before);
      fresh();
      const CompanionRun run = test::run_ptmcfg({"install", kind_word(kind), names[index]});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(main_library(), index == installed ? before : screen.main_library);
      EXPECT_TRUE(exe_unchanged());
      ++compared;
    }
  }
  EXPECT_GE(compared, 2 * 5);
}

// Every file call and every allocation of the installation made to fail in turn, in each way:
// ptmcfg leaves PTM.RES exactly as the screen leaves it, says what the status line says, and
// tells success only where the screen showed none.
TEST_F(InstallTest, EveryFailureLeavesWhatTheScreenLeavesAndSaysItsMessage) {
  const struct {
    const char* what;
    DriverKind kind;
    const char* name;
  } cases[] = {
      {"Super VGA, another", DriverKind::svga, "Larch Quartz 1024"},
      {"Super VGA, None", DriverKind::svga, "None"},
      {"printer, another", DriverKind::printer, "Corvid LaserPage 4"},
  };
  const std::string unsynced_warning =
      "ptmcfg: warning: PTM.RES: the edit stands, but its directory could not be synced after "
      "it: a power cut before the system writes the directory may yet undo it\n";
  std::set<std::string> messages;
  int runs = 0;
  int warned = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint16_t installed = 0;
    const std::vector<std::string> names = listed(c.kind, installed);
    std::uint16_t index = 0;
    while (index < names.size() && names[index] != c.name) {
      ++index;
    }
    ASSERT_LT(index, names.size());
    const Calls skip = opening_calls(c.kind, index);
    const Calls clean = install_on_screen(c.kind, installed, index).calls;
    ASSERT_GT(clean.file, 0u);
    std::vector<Fault> faults;
    for (FileFault fault : {FileFault::error, FileFault::short_read, FileFault::short_write}) {
      for (unsigned nth = 1; nth <= clean.file; ++nth) {
        faults.push_back({Fault::Seam::file, nth, fault});
      }
    }
    for (unsigned nth = 1; nth <= clean.allocations; ++nth) {
      faults.push_back({Fault::Seam::allocation, nth});
    }
    for (const Fault& fault : faults) {
      SCOPED_TRACE(testing::Message()
                   << (fault.seam == Fault::Seam::file ? "file call " : "allocation ") << fault.nth
                   << " fault " << int(fault.file_fault));
      fresh();
      const ScreenResult screen = install_on_screen(c.kind, installed, index, fault);
      fresh();
      arm(fault, skip);
      const CompanionRun run = test::run_ptmcfg({"install", kind_word(c.kind), c.name});
      disarm();
      EXPECT_EQ(main_library(), screen.main_library);
      EXPECT_EQ(run.status, screen.message.empty() ? 0 : 1);
      // An edit that stands though its directory could not be synced after it says so.
      const bool unsynced = screen.message.empty() && last_commit_left_directory_unsynced();
      EXPECT_EQ(run.err, !screen.message.empty() ? "ptmcfg: " + told(screen.message) + "\n"
                         : unsynced              ? unsynced_warning
                                                 : "");
      warned += unsynced ? 1 : 0;
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(exe_unchanged());
      messages.insert(screen.message);
      ++runs;
    }
  }
  // The sweep reached every way an installation fails, and some runs got through, some of them
  // with the directory unsynced after the commit.
  EXPECT_EQ(messages, (std::set<std::string>{"", "Write error", "Read error", "Memory error",
                                             "Resource error"}));
  EXPECT_GT(runs, 100);
  EXPECT_GT(warned, 0);
}

// A signal that would end ptmcfg, arriving between the installation's writes, ends it only once
// the last of them is done: PTM.RES then holds the whole installation, as after the screen's.
TEST_F(InstallTest, ASignalBetweenTheWritesWaitsForTheLast) {
  std::uint16_t installed = 0;
  const std::vector<std::string> names = listed(DriverKind::svga, installed);
  const Bytes expected = install_on_screen(DriverKind::svga, installed, 1).main_library;
  for (int signal_number : {SIGTERM, SIGUSR1}) {
    fresh();
    const int status = test::wait_status_of_child([&] {
      std::signal(signal_number, SIG_DFL);
      int writes = 0;
      watch_file_writes([&](const FileEvent& e) {
        if (e.kind == FileEventKind::write && ++writes == 2) {
          std::raise(signal_number);
        }
      });
      return test::run_ptmcfg({"install", "svga", names[1]}).status;
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(main_library(), expected);
  }
}

TEST_F(InstallTest, AFailureBeforeWritingLeavesPtmResAsItWas) {
  // PTM.RES counting one entry more than it holds: the installation refuses to begin.
  const Bytes counted_too_high = sample::build_library(
      {{"TEXT", 1, Bytes(5, 't')}, {"GRAF", 255, sample::svga_driver("Kestrel Prism 640")}}, 3);
  ASSERT_TRUE(sample::write_file(dir.file("PTM.RES"), counted_too_high));
  const CompanionRun run = test::run_ptmcfg({"install", "svga", "larch quartz 1024"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ptmcfg: " + here() +
                         ": PTM.RES: damaged: entry 2 (at 427): the count says 3 entries, but "
                         "the file ends before its header, at 427\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(main_library(), counted_too_high);
}

// -w is one budget for every lock an installation waits for: PTM.EXE's wait is taken from the
// time PTM.RES's may have. PTM.EXE held 400 ms and PTM.RES 800 ms: -w 0.6 leaves 200 ms for
// PTM.RES, which is not let go by then (in use, nothing written); -w 2 sees both let go.
TEST_F(InstallTest, OneWaitForEveryLock) {
  for (const char* wait : {"0.6", "2"}) {
    SCOPED_TRACE(wait);
    fresh();
    const Bytes before = main_library();
    const int exe = ::open(dir.file("PTM.EXE").c_str(), O_RDONLY | O_CLOEXEC);
    const int library = ::open(dir.file("PTM.RES").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(exe, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::flock(library, LOCK_EX | LOCK_NB), 0);
    std::thread release([exe, library] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      ::close(exe);
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      ::close(library);
    });
    const CompanionRun run = test::run_ptmcfg({"-w", wait, "install", "svga", "None"});
    release.join();
    if (std::string(wait) == "2") {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(main_library(), before);
    } else {
      EXPECT_EQ(run.status, status_in_use);
      EXPECT_EQ(run.err, "ptmcfg: PTM.RES is in use\n");
      EXPECT_EQ(main_library(), before);
    }
  }
}

// A reader holds PTM.RES only while it reads: an installation without -w waits it out and goes
// ahead, where one held by an edit says at once that the file is in use.
TEST_F(InstallTest, AReaderIsWaitedOutAnEditIsNot) {
  const Bytes before = main_library();
  const int edit = ::open(dir.file("PTM.RES").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(edit, LOCK_EX | LOCK_NB), 0);
  const CompanionRun held = test::run_ptmcfg({"install", "svga", "None"});
  ::close(edit);
  EXPECT_EQ(held.status, status_in_use);
  EXPECT_EQ(main_library(), before);
  const int reader = ::open(dir.file("PTM.RES").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
  std::thread release([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(reader);
  });
  const CompanionRun waited = test::run_ptmcfg({"install", "svga", "None"});
  release.join();
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_NE(main_library(), before);
}

TEST_F(InstallTest, NamesAreMatchedAsTheInstallerMatchesThem) {
  const Bytes upper = sample::svga_driver("ACME SuperView");
  const Bytes lower = sample::svga_driver("acme superview");
  const Bytes accented = sample::svga_driver("Z\x81rich 800"); // ü
  const Bytes dashed = sample::svga_driver("-Dash 9");
  library("PTMDRV.RES", {{"GRAF", 1, upper},
                         {"GRAF", 2, lower},
                         {"GRAF", 3, accented},
                         {"GRAF", 4, dashed},
                         {"PDRV", 5, sample::printer_driver("Acme SuperView")}});
  const struct {
    std::vector<std::string> args;
    const Bytes* installed; // nullptr: "None"
  } cases[] = {
      {{"acme SUPERVIEW"}, &upper}, // ASCII letters in any case: the first of the two
      {{"acme superview"}, &upper},
      {{"Z\u00FCRICH 800"}, &accented},
      {{"z\u00FCrich 800"}, &accented},
      {{"--", "-Dash 9"}, &dashed},
      {{"--", "-DASH 9"}, &dashed},
      {{"none"}, nullptr},
      {{"NONE"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Bytes before = library("PTM.RES", {{"TEXT", 1, Bytes(5, 't')}, {"GRAF", 255, accented}});
    std::vector<std::string> args = {"install", "svga"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CompanionRun run = test::run_ptmcfg(args);
    EXPECT_EQ(run.status, 0) << run.err;
    const test::InstallPlan plan = test::plan_install(
        before, "GRAF", true, 255, c.installed != nullptr ? *c.installed : Bytes{});
    EXPECT_EQ(main_library(), plan.done);
  }
}

TEST_F(InstallTest, AnUnknownNameIsAValueErrorAndWritesNothing) {
  library("PTMDRV.RES", {{"GRAF", 1, sample::svga_driver("Z\x81rich 800")},
                         {"GRAF", 2, sample::svga_driver("Plain 640")}});
  const Bytes before = main_library();
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      // The case of a letter other than a-z counts: Ü is not ü.
      {{"svga", "Z\u00DCrich 800"},
       "ptmcfg: no svga driver named 'Z\u00DCrich 800' (did you mean 'Z\u00FCrich 800'?)\n"},
      {{"svga", "Plain 640 "},
       "ptmcfg: no svga driver named 'Plain 640 ' (did you mean 'Plain 640'?)\n"},
      {{"svga", "Plain"}, "ptmcfg: no svga driver named 'Plain' (did you mean 'Plain 640'?)\n"},
      {{"svga", "plian 460"},
       "ptmcfg: no svga driver named 'plian 460' (did you mean 'Plain 640'?)\n"},
      {{"svga", ""}, "ptmcfg: no svga driver named ''\n"},
      {{"svga", "Plain\t640"},
       "ptmcfg: no svga driver named 'Plain\\u{0009}640' (did you mean 'Plain 640'?)\n"},
      {{"svga", "\u0416"}, "ptmcfg: no svga driver named '\u0416'\n"},
      {{"svga", "Granite 1024"}, "ptmcfg: no svga driver named 'Granite 1024'\n"},
      {{"printer", "Plain 640"}, "ptmcfg: no printer driver named 'Plain 640'\n"},
      {{"-n", "svga", "Plain 64"},
       "ptmcfg: no svga driver named 'Plain 64' (did you mean 'Plain 640'?)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"install"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CompanionRun run = test::run_ptmcfg(args);
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "") << c.err;
  }
  EXPECT_EQ(main_library(), before);
  EXPECT_TRUE(exe_unchanged());
}

TEST_F(InstallTest, UsageErrors) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"install", "SVGA", "None"}, "ptmcfg: unknown kind of driver 'SVGA' (svga or printer)\n"},
      {{"install", "svga"},
       "ptmcfg: install: too few arguments\n"
       "ptmcfg: usage: ptmcfg [-C DIR] [-w SECONDS] install [-n] [--json] svga|printer [--] "
       "NAME\n"},
      {{"install", "svga", "a", "b"},
       "ptmcfg: install: too many arguments\n"
       "ptmcfg: usage: ptmcfg [-C DIR] [-w SECONDS] install [-n] [--json] svga|printer [--] "
       "NAME\n"},
      // A name that begins with - needs the -- before it.
      {{"install", "svga", "-Dash 9"},
       "ptmcfg: install: unknown option '-Dash 9'\n"
       "ptmcfg: usage: ptmcfg [-C DIR] [-w SECONDS] install [-n] [--json] svga|printer [--] "
       "NAME\n"},
  };
  const Bytes before = main_library();
  for (const auto& c : cases) {
    const CompanionRun run = test::run_ptmcfg(c.args);
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(main_library(), before);
}

TEST_F(InstallTest, DryRunSaysWhatWouldBeInstalledAndWritesNothing) {
  const Bytes before = main_library();
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"-n", "svga", "larch quartz 1024"}, "svga: Kestrel Prism 640 -> Larch Quartz 1024\n"},
      // Installed already, byte for byte: nothing would change, so nothing is said.
      {{"svga", "-n", "Kestrel PRISM 640"}, ""},
      {{"-n", "svga", "none"}, "svga: Kestrel Prism 640 -> None\n"},
      {{"-n", "printer", "--", "Acme DotWriter 9"},
       "printer: Bramble Inkline 24 -> Acme DotWriter 9\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"install"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CompanionRun run = test::run_ptmcfg(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(main_library(), before);
  // OLD is what drivers marks: "None" for a driver no longer on offer, names as listed.
  library("PTMPDR.RES", {{"PDRV", 1, sample::printer_driver("Z\x81rich 9")}});
  library("PTM.RES", {{"PDRV", 0, sample::printer_driver("Gone 24")}});
  EXPECT_EQ(test::run_ptmcfg({"install", "-n", "printer", "Z\u00FCRICH 9"}).out,
            "printer: None -> Z\u00FCrich 9\n");
}

// Returns the modification time of `path`, in nanoseconds.
long long modified_at(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0
             ? static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec
             : -1;
}

// A task run twice in a row: the second install of the same driver finds it installed and
// leaves PTM.RES as it is, byte for byte and time for time.
TEST_F(InstallTest, InstallingTwiceWritesOnlyOnce) {
  for (DriverKind kind : {DriverKind::svga, DriverKind::printer}) {
    for (const char* name :
         {"None", kind == DriverKind::svga ? "wren easel 1024" : "dunmore plotline"}) {
      SCOPED_TRACE(name);
      fresh();
      const CompanionRun first = test::run_ptmcfg({"install", "--json", kind_word(kind), name});
      EXPECT_EQ(first.status, 0) << first.err;
      EXPECT_NE(test::parsed_json(first.out).find(R"("changed":true)"), std::string::npos);
      const Bytes after_first = main_library();
      ASSERT_TRUE(test::date_back(dir.file("PTM.RES")));
      const long long time_before = modified_at(dir.file("PTM.RES"));
      for (const std::vector<std::string>& args :
           {std::vector<std::string>{"install", kind_word(kind), name},
            {"install", "-n", kind_word(kind), name},
            {"install", "--json", kind_word(kind), name}}) {
        const CompanionRun again = test::run_ptmcfg(args);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err, "");
        if (args[1] == "--json") {
          EXPECT_NE(test::parsed_json(again.out).find(R"("changed":false)"), std::string::npos);
        } else {
          EXPECT_EQ(again.out, "");
        }
      }
      EXPECT_EQ(main_library(), after_first);
      EXPECT_EQ(modified_at(dir.file("PTM.RES")), time_before);
    }
  }
}

// Only a copy that is the catalog's resource byte for byte, under the id an installation gives
// it, counts as installed; any other is installed as the screen installs it. install -n --json
// says why where the names are the same, and show --json how the installed copy stands.
TEST_F(InstallTest, ACopyThatDiffersIsInstalledAgain) {
  const Bytes kestrel = sample::svga_driver("Kestrel Prism 640");
  Bytes altered = kestrel;
  altered.back() ^= 0x5A;
  const Bytes printer = sample::printer_driver("Bramble Inkline 24");
  const std::string differs = R"("the installed copy is not the catalog's, byte for byte, or not )"
                              R"(the only one")";
  const struct {
    const char* what;
    std::vector<SampleEntry> main;
    DriverKind kind;
    const char* name;
    bool changes;
    std::string reason; // install -n --json's, as parsed_json writes it
    const char* copy;   // show --json's for the kind
  } cases[] = {
      {"the same bytes",
       {{"GRAF", 255, kestrel}},
       DriverKind::svga,
       "Kestrel Prism 640",
       false,
       "null",
       R"("catalog")"},
      {"one byte altered",
       {{"GRAF", 255, altered}},
       DriverKind::svga,
       "Kestrel Prism 640",
       true,
       differs,
       R"("differs")"},
      {"cut short",
       {{"GRAF", 255, Bytes(kestrel.begin(), kestrel.end() - 1)}},
       DriverKind::svga,
       "Kestrel Prism 640",
       true,
       differs,
       R"("differs")"},
      {"two copies",
       {{"GRAF", 255, kestrel}, {"GRAF", 255, kestrel}},
       DriverKind::svga,
       "Kestrel Prism 640",
       true,
       differs,
       R"("differs")"},
      {"the printer under its id",
       {{"PDRV", 0, printer}},
       DriverKind::printer,
       "Bramble Inkline 24",
       false,
       "null",
       R"("catalog")"},
      {"the printer under another id",
       {{"PDRV", 7, printer}},
       DriverKind::printer,
       "Bramble Inkline 24",
       true,
       differs,
       R"("differs")"},
      {"nothing installed, None chosen",
       {{"TEXT", 1, Bytes(3, 't')}},
       DriverKind::svga,
       "none",
       false,
       "null",
       R"("none")"},
      {"installed, None chosen",
       {{"GRAF", 255, kestrel}},
       DriverKind::svga,
       "none",
       true,
       "null",
       R"("catalog")"},
      {"a driver the catalog lacks, None chosen",
       {{"GRAF", 255, sample::svga_driver("Zygote Unlisted 9")}},
       DriverKind::svga,
       "none",
       true,
       R"("a driver the catalog does not list is installed")",
       R"("not_in_catalog")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    const Bytes before = library("PTM.RES", c.main);
    const CompanionRun state = test::run_ptmcfg({"show", "--json"});
    EXPECT_EQ(state.status, 0) << state.err;
    EXPECT_EQ(test::json_at(state.out, std::string("drivers.") + kind_word(c.kind) + ".copy"),
              c.copy);
    const CompanionRun dry = test::run_ptmcfg({"install", "-n", kind_word(c.kind), c.name});
    EXPECT_EQ(dry.out.empty(), !c.changes) << dry.out;
    const CompanionRun dry_json =
        test::run_ptmcfg({"install", "-n", "--json", kind_word(c.kind), c.name});
    EXPECT_EQ(test::json_at(dry_json.out, "reason"), c.reason) << dry_json.out;
    const CompanionRun run = test::run_ptmcfg({"install", "--json", kind_word(c.kind), c.name});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::json_at(run.out, "changed"), c.changes ? "true" : "false") << run.out;
    EXPECT_EQ(test::json_at(run.out, "reason"), c.reason) << run.out;
    EXPECT_EQ(main_library() != before, c.changes);
  }
}

TEST_F(InstallTest, AComparisonThatCannotReadIsAReadError) {
  disarm();
  DriverOffer offer;
  Output output;
  ASSERT_TRUE(open_driver_offer(DriverKind::svga, offer, output, FileAccess::update));
  CatalogTrouble trouble = CatalogTrouble::none;
  find_installed_driver_reporting(DriverKind::svga, offer.main_library, offer.catalog, trouble);
  const Calls before{file_calls(), allocation_calls()};
  close_driver_offer(offer);
  const Bytes main_before = main_library();
  for (const Fault& fault :
       {Fault{Fault::Seam::file, 1, FileFault::error},
        Fault{Fault::Seam::file, 3, FileFault::short_read}, Fault{Fault::Seam::allocation, 1}}) {
    arm(fault, before);
    const CompanionRun run = test::run_ptmcfg({"install", "svga", "Larch Quartz 1024"});
    disarm();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ptmcfg: Read error: PTM.RES: the installed driver cannot be compared "
                       "with the chosen one\n");
    EXPECT_EQ(main_library(), main_before);
  }
}

TEST_F(InstallTest, JsonSaysTheKindAndBothNames) {
  const CompanionRun run = test::run_ptmcfg({"install", "--json", "printer", "CORVID laserpage 4"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::parsed_json(run.out),
            R"({"changed":true,"kind":"printer",)"
            R"("new":"Corvid LaserPage 4","old":"Bramble Inkline 24","reason":null})");
  const CompanionRun dry = test::run_ptmcfg({"install", "-n", "--json", "svga", "none"});
  EXPECT_EQ(test::parsed_json(dry.out),
            R"({"changed":true,"kind":"svga","new":"None","old":"Kestrel Prism 640",)"
            R"("reason":null})");
  const CompanionRun unknown = test::run_ptmcfg({"install", "--json", "svga", "nothing"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
}

// Two installations sharing one PTM.RES through a hard link, installing at once over and over,
// leave a library as one of them left it, never junk; a run that finds it held says it is in
// use. (One held by another run: InstallationTest.APtmResAnotherRunHoldsIsAWriteErrorInUse.)
TEST_F(InstallTest, TwoRunsSharingOnePtmResLeaveWhatOneOfThemLeft) {
  // Two sample installations in two directories of one file system (the fixture's may be
  // another), the second's PTM.RES a link to the first's.
  const test::TempDir shared;
  const std::string first = shared.path;
  ASSERT_TRUE(test::write_installation(first, sample::sample_block())) << "no installation";
  const test::TempDir second;
  ASSERT_TRUE(test::write_installation(second.path, sample::sample_block()) &&
              ::unlink("PTM.RES") == 0 && ::link((first + "/PTM.RES").c_str(), "PTM.RES") == 0)
      << "the second installation cannot be made";
  const char* names[] = {"Larch Quartz 1024", "Kestrel Prism 640"};
  const auto installs = [&](const std::string& in, int offset) {
    int failures = 0;
    for (int k = 0; k < 60; ++k) {
      const test::ProgramResult run =
          test::run_program(PTMCFG_BINARY, {"install", "svga", names[(k + offset) % 2]}, in);
      failures += run.status == 0 || run.err == "ptmcfg: PTM.RES is in use\n" ? 0 : 1;
    }
    return failures;
  };
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(installs(first, 1) == 0 ? 0 : 1);
  }
  const int here_failures = installs(second.path, 0);
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(here_failures == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "a run failed other than with PTM.RES in use";
  // What either driver installed into a fresh installation lists once the other was installed
  // before it (so it goes in, as the driver installed already would not): the other entries in
  // their order, the driver last. Junk between them would pass a check of the file.
  const test::ProgramResult listed = test::run_program(PTMRES_BINARY, {"list", "PTM.RES"}, ".");
  bool clean = false;
  for (int k = 0; k < 2; ++k) {
    const test::TempDir fresh;
    test::write_installation(fresh.path, sample::sample_block());
    test::run_program(PTMCFG_BINARY, {"install", "svga", names[1 - k]}, fresh.path);
    test::run_program(PTMCFG_BINARY, {"install", "svga", names[k]}, fresh.path);
    clean = clean ||
            test::run_program(PTMRES_BINARY, {"list", "PTM.RES"}, fresh.path).out == listed.out;
  }
  EXPECT_TRUE(clean) << "the shared PTM.RES lists other entries than one installation leaves:\n"
                     << listed.out;
}

} // namespace
} // namespace ptm
