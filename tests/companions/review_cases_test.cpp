// Seven ways an installation used to leave PTM.RES other than asked, one case each, and what it
// does now: (a) killed between the move and the count write, the next start rolls it back;
// (b) a file size limit below the file's size is a write error with the file as it was; (c) an
// entry cut short by the end of the file refuses the installation; (d) every installed copy of
// the kind goes; (e) PTM.RES is locked, so another run's installation waits its turn or is told
// the file is in use; (f) a file cut shorter behind the lock's back is never grown back with
// stale bytes; (g) an interrupted sync of PTM.EXE is made again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "companion_run.h"
#include "model/exe_block.h"
#include "model/target_file.h"
#include "platform/file_io.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "screens/driver_install.h"
#include "support/child_run.h"
#include "support/library_states.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using sample::Bytes;
using sample::SampleEntry;

const Bytes alder = sample::svga_driver("Alder Ray 640", 40);
const Bytes cedar = sample::svga_driver("Cedar Quad 800", 70);
const Bytes birch = sample::printer_driver("Birch Dot 9", 30);
const Bytes elm = sample::printer_driver("Elm Jet 24", 50);

// PTM.RES with Alder installed behind a text of `head` bytes, and `tail` bytes of pictures
// behind it.
Bytes library_with_alder(std::size_t tail, std::size_t head = 13) {
  std::vector<SampleEntry> entries = {{"TEXT", 1, Bytes(head, 'w')}, {"GRAF", 255, alder}};
  for (std::size_t done = 0; done < tail; done += 50000) {
    const std::size_t size = tail - done < 50000 ? tail - done : 50000;
    entries.push_back({"PICT", static_cast<std::uint32_t>(done / 50000), Bytes(size, 0x33)});
  }
  entries.push_back({"PDRV", 0, birch});
  return sample::build_library(entries);
}

// One installation directory: the files, and the libraries open as the installer holds them.
class Installation {
public:
  explicit Installation(const Bytes& main_library) : before(main_library) {
    EXPECT_TRUE(sample::write_file("PTM.EXE", sample::sample_exe(sample::sample_block())));
    EXPECT_TRUE(sample::write_file("PTM.RES", main_library));
    EXPECT_TRUE(sample::write_file(
        "PTMDRV.RES", sample::build_library({{"GRAF", 1, cedar}, {"GRAF", 2, alder}})));
    EXPECT_TRUE(sample::write_file("PTMPDR.RES",
                                   sample::build_library({{"PDRV", 1, birch}, {"PDRV", 2, elm}})));
    open();
  }
  ~Installation() { close(); }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // Installs catalog entry `chosen` of `kind`, as F10 on its screen does; returns the slot.
  int install(DriverKind kind, std::uint16_t chosen, bool* in_use = nullptr) {
    const bool svga = kind == DriverKind::svga;
    return replace_driver(kind, main, svga ? svga_library : printer_library,
                          svga ? svga_catalog : printer_catalog, chosen, in_use);
  }
  // The catalog entry the driver screen of `kind` marks now.
  std::uint16_t marked(DriverKind kind) {
    return find_installed_driver(kind, main,
                                 kind == DriverKind::svga ? svga_catalog : printer_catalog);
  }
  // Runs what a new start of the installer runs before its first screen, the recovery
  // included, and opens the libraries again.
  void start_again() {
    close();
    TargetFile file;
    ConfigBlock block;
    EXPECT_EQ(load_exe_block(file, block), 0);
    close_target(file);
    open();
  }
  Bytes now() const { return sample::read_file("PTM.RES"); }
  // The handle PTM.RES is open under.
  LibraryHandle main_library() const { return main; }

  const Bytes before;

private:
  void open() {
    main = open_library("PTM.RES");
    svga_library = open_library("PTMDRV.RES");
    printer_library = open_library("PTMPDR.RES");
    EXPECT_TRUE(build_catalog(DriverKind::svga, svga_library, svga_catalog));
    EXPECT_TRUE(build_catalog(DriverKind::printer, printer_library, printer_catalog));
  }
  void close() {
    release_catalog(svga_catalog);
    release_catalog(printer_catalog);
    for (LibraryHandle* library : {&main, &svga_library, &printer_library}) {
      if (*library != 0) {
        close_library(*library);
        *library = 0;
      }
    }
  }

  LibraryHandle main = 0;
  LibraryHandle svga_library = 0;
  LibraryHandle printer_library = 0;
  DriverCatalog svga_catalog;
  DriverCatalog printer_catalog;
};

// Each case returns what is wrong, or "" when it holds.
using Case = std::function<std::string()>;

// (a) Killed after the move, before the count was written: the next start rolls the edit back,
// the screen marks the old driver, and the next installation is as if nothing had happened.
std::string killed_between_the_move_and_the_count() {
  Installation here(library_with_alder(30000));
  const int status = test::wait_status_of_child([&] {
    watch_file_writes([&](const FileEvent& e) {
      if (e.kind == FileEventKind::write && e.handle == here.main_library()) {
        ::kill(::getpid(), SIGKILL); // the move's first write: the count is written later
      }
    });
    here.install(DriverKind::svga, 1);
    return 0;
  });
  if (!WIFSIGNALED(status) || here.now() == here.before) {
    return "the child was not killed in the middle of its edit";
  }
  here.start_again();
  if (here.now() != here.before) {
    return "after the next start PTM.RES is neither as before nor as after";
  }
  if (here.marked(DriverKind::svga) != 2) {
    return "the screen does not mark the old driver";
  }
  const test::InstallPlan plan = test::plan_install(here.before, "GRAF", true, 255, cedar);
  if (here.install(DriverKind::svga, 1) != 0 || here.now() != plan.done) {
    return "the next installation is not the planned one";
  }
  return "";
}

// (b) A file size limit below the size PTM.RES has already: "Write error", the file as it was,
// whether the journal fits under the limit or not.
std::string size_limit_below_the_file() {
  std::string wrong;
  // The driver near the start, so the journal does not fit under the limit; near the end, so
  // it does and the move is refused instead.
  for (const std::size_t head : {13u, 20000u}) {
    Installation here(library_with_alder(head == 13 ? 20000 : 0, head));
    const std::size_t limit = here.before.size() - 100;
    const int status = test::run_in_child([&] {
      const rlimit below{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &below);
      std::signal(SIGXFSZ, SIG_IGN);
      return here.install(DriverKind::svga, 1) == slot::write_error ? 0 : 1;
    });
    if (status != 0 || here.now() != here.before) {
      wrong += "a " + std::to_string(here.before.size()) + "-byte file under a limit of " +
               std::to_string(limit) + " is not as before with Write error; ";
    }
  }
  return wrong;
}

// (c) A last entry cut short by the end of the file: the installation is refused, nothing is
// written, and ptmres check still says so.
std::string last_entry_cut_short() {
  Bytes cut = library_with_alder(0);
  cut.resize(cut.size() - 20);
  Installation here(cut);
  if (here.install(DriverKind::svga, 1) != slot::write_error || here.now() != cut) {
    return "the installation wrote into a library whose last entry runs past its end";
  }
  const test::CompanionRun check = test::run_ptmres({"check", "PTM.RES"});
  return check.status == 1 && check.out.find("cut short") != std::string::npos
             ? ""
             : "ptmres check does not report the entry cut short";
}

// (d) Two installed copies of a kind: both go, and the lookup finds the new copy only.
std::string two_installed_copies() {
  Installation here(sample::build_library({{"GRAF", 255, alder},
                                           {"PDRV", 7, birch},
                                           {"TEXT", 1, Bytes(13, 'w')},
                                           {"GRAF", 255, alder},
                                           {"PDRV", 0, birch}}));
  std::string wrong;
  if (here.install(DriverKind::svga, 1) != 0 || here.marked(DriverKind::svga) != 1) {
    wrong += "the Super VGA screen does not mark the new driver; ";
  }
  if (here.install(DriverKind::printer, 2) != 0 || here.marked(DriverKind::printer) != 2) {
    wrong += "the printer screen does not mark the new driver; ";
  }
  const Bytes expected =
      sample::build_library({{"TEXT", 1, Bytes(13, 'w')}, {"GRAF", 255, cedar}, {"PDRV", 0, elm}});
  if (!std::equal(expected.begin(), expected.end(), here.now().begin())) {
    wrong += "PTM.RES holds other entries than the new copies";
  }
  return wrong;
}

// (e) Another run holds PTM.RES: the screen shows "Write error" and ptmcfg says the file is in
// use, nothing written. Two installations sharing one PTM.RES through a hard link, installing
// at once over and over, leave a library as one of them left it, never junk.
std::string two_runs_on_one_library() {
  std::string wrong;
  {
    const test::TempDir apart;
    Installation here(library_with_alder(0));
    const int other = ::open("PTM.RES", O_RDONLY | O_CLOEXEC);
    ::flock(other, LOCK_EX | LOCK_NB);
    bool in_use = false;
    if (here.install(DriverKind::svga, 1, &in_use) != slot::write_error || !in_use ||
        here.now() != here.before) {
      wrong += "a held PTM.RES is written or not told; ";
    }
    ::close(other);
  }
  // Two sample installations in two directories, the second's PTM.RES a link to the first's.
  char here[4096];
  const std::string first = ::getcwd(here, sizeof here) != nullptr ? here : "";
  if (!test::write_installation(first, sample::sample_block())) {
    return wrong + "no installation";
  }
  const test::TempDir second;
  if (!test::write_installation(second.path, sample::sample_block()) || ::unlink("PTM.RES") != 0 ||
      ::link((first + "/PTM.RES").c_str(), "PTM.RES") != 0) {
    return wrong + "the second installation cannot be made";
  }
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
  if (here_failures != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    wrong += "a run failed other than with PTM.RES in use; ";
  }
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
  if (!clean) {
    wrong += "the shared PTM.RES lists other entries than one installation leaves:\n" + listed.out;
  }
  return wrong;
}

// (f) Another process cuts PTM.RES short in the middle of the move, behind the lock's back: the
// move reads no further than the end the file had when the edit began, finds the bytes gone,
// and the edit is rolled back to the file as it was; it is never grown back with stale bytes.
std::string truncated_in_the_middle_of_the_move() {
  Installation here(library_with_alder(200000));
  bool cut = false;
  watch_file_writes([&](const FileEvent& e) {
    if (e.kind == FileEventKind::write && e.handle == here.main_library() && !cut) {
      cut = ::truncate("PTM.RES", 20000) == 0; // once the move's first write is made
    }
  });
  const int slot_shown = here.install(DriverKind::svga, 1);
  watch_file_writes({});
  if (!cut || slot_shown != slot::write_error) {
    return "the installation went through a file cut short under it";
  }
  return here.now() == here.before ? "" : "PTM.RES is not as it was";
}

// (g) The sync of PTM.EXE comes back interrupted: it is made again, and the save counts.
std::string interrupted_sync_of_ptm_exe() {
  const Bytes exe = sample::sample_exe(sample::sample_block());
  if (!sample::write_file("PTM.EXE", exe)) {
    return "no PTM.EXE";
  }
  TargetFile file;
  ConfigBlock block;
  if (load_exe_block(file, block) != 0) {
    return "PTM.EXE does not load";
  }
  block.bytes[100] ^= 0x11;
  fail_stream_call_at(1, StreamFault::sync_eintr);
  const bool written =
      write_target(file, config_block_offset, block.bytes.data(), block.bytes.size());
  fail_stream_call_at(0, StreamFault::fail);
  close_target(file);
  const Bytes now = sample::read_file("PTM.EXE");
  return written && now[config_block_offset + 100] == (exe[config_block_offset + 100] ^ 0x11)
             ? ""
             : "an interrupted sync is taken for a failed save";
}

TEST(ReviewCases, EachHoldsNow) {
  const struct {
    const char* name;
    Case check;
  } cases[] = {
      {"(a) killed between the move and the count write", killed_between_the_move_and_the_count},
      {"(b) a file size limit below the file's size", size_limit_below_the_file},
      {"(c) a last entry cut short", last_entry_cut_short},
      {"(d) two installed copies of a kind", two_installed_copies},
      {"(e) two runs on one PTM.RES", two_runs_on_one_library},
      {"(f) PTM.RES cut short in the middle of the move", truncated_in_the_middle_of_the_move},
      {"(g) an interrupted sync of PTM.EXE", interrupted_sync_of_ptm_exe},
  };
  for (const auto& c : cases) {
    const test::TempDir dir;
    EXPECT_EQ(c.check(), "") << c.name;
  }
}

} // namespace
} // namespace ptm
