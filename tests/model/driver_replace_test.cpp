// Installing a driver into PTM.RES without a screen (replace_driver) across runs and beside other
// processes: killed in the middle and rolled back by the next start, a file size limit, a last
// entry cut short, two installed copies, a PTM.RES another run holds, and one cut short meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include "model/driver_catalog.h"
#include "model/driver_replace.h"
#include "model/exe_block.h"
#include "model/target_file.h"
#include "platform/file_io.h"
#include "reslib/resource_library.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/child_run.h"
#include "support/library_states.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using sample::Bytes;
using sample::SampleEntry;

// Installations across runs and beside other processes: a directory of the installer's files,
// each case the way an installation once left PTM.RES other than asked.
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

class InstallationTest : public ::testing::Test {
protected:
  test::TempDir dir;
};

// Killed after the move, before the count was written: the next start rolls the edit back,
// the screen marks the old driver, and the next installation is as if nothing had happened.
TEST_F(InstallationTest, KilledBetweenTheMoveAndTheCountIsRolledBackByTheNextStart) {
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
  ASSERT_TRUE(WIFSIGNALED(status) && here.now() != here.before)
      << "the child was not killed in the middle of its edit";
  here.start_again();
  ASSERT_TRUE(here.now() == here.before)
      << "after the next start PTM.RES is neither as before nor as after";
  ASSERT_EQ(here.marked(DriverKind::svga), 2) << "the screen does not mark the old driver";
  const test::InstallPlan plan = test::plan_install(here.before, "GRAF", true, 255, cedar);
  EXPECT_TRUE(here.install(DriverKind::svga, 1) == 0 && here.now() == plan.done)
      << "the next installation is not the planned one";
}

// A file size limit below the size PTM.RES has already: "Write error", the file as it was,
// whether the journal fits under the limit or not.
TEST_F(InstallationTest, AFileSizeLimitBelowTheFilesSizeIsAWriteErrorWithTheFileAsItWas) {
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
    EXPECT_TRUE(status == 0 && here.now() == here.before)
        << "a " << here.before.size() << "-byte file under a limit of " << limit
        << " is not as before with Write error";
  }
}

// A last entry cut short by the end of the file: the installation is refused and nothing is
// written (ptmres check still reports it: LibraryCheckTest.ALastEntryCutShortByTheFilesEnd).
TEST_F(InstallationTest, ALastEntryCutShortRefusesTheInstallation) {
  Bytes cut = library_with_alder(0);
  cut.resize(cut.size() - 20);
  Installation here(cut);
  EXPECT_TRUE(here.install(DriverKind::svga, 1) == slot::write_error && here.now() == cut)
      << "the installation wrote into a library whose last entry runs past its end";
}

// Two installed copies of a kind: both go, and the lookup finds the new copy only.
TEST_F(InstallationTest, TwoInstalledCopiesOfAKindBothGo) {
  Installation here(sample::build_library({{"GRAF", 255, alder},
                                           {"PDRV", 7, birch},
                                           {"TEXT", 1, Bytes(13, 'w')},
                                           {"GRAF", 255, alder},
                                           {"PDRV", 0, birch}}));
  EXPECT_TRUE(here.install(DriverKind::svga, 1) == 0 && here.marked(DriverKind::svga) == 1)
      << "the Super VGA screen does not mark the new driver";
  EXPECT_TRUE(here.install(DriverKind::printer, 2) == 0 && here.marked(DriverKind::printer) == 2)
      << "the printer screen does not mark the new driver";
  const Bytes expected =
      sample::build_library({{"TEXT", 1, Bytes(13, 'w')}, {"GRAF", 255, cedar}, {"PDRV", 0, elm}});
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), here.now().begin()))
      << "PTM.RES holds other entries than the new copies";
}

// Another run holds PTM.RES: "Write error", with `in_use` set for ptmcfg to say the file is in
// use, and nothing written. (Two runs installing at once through a shared PTM.RES:
// InstallTest.TwoRunsSharingOnePtmResLeaveWhatOneOfThemLeft.)
TEST_F(InstallationTest, APtmResAnotherRunHoldsIsAWriteErrorInUse) {
  Installation here(library_with_alder(0));
  const int other = ::open("PTM.RES", O_RDONLY | O_CLOEXEC);
  ::flock(other, LOCK_EX | LOCK_NB);
  bool in_use = false;
  EXPECT_TRUE(here.install(DriverKind::svga, 1, &in_use) == slot::write_error && in_use &&
              here.now() == here.before)
      << "a held PTM.RES is written or not told";
  ::close(other);
}

// Another process cuts PTM.RES short in the middle of the move, behind the lock's back: the
// move reads no further than the end the file had when the edit began, finds the bytes gone,
// and the edit is rolled back to the file as it was; it is never grown back with stale bytes.
TEST_F(InstallationTest, PtmResCutShortInTheMiddleOfTheMoveIsRolledBack) {
  Installation here(library_with_alder(200000));
  bool cut = false;
  watch_file_writes([&](const FileEvent& e) {
    if (e.kind == FileEventKind::write && e.handle == here.main_library() && !cut) {
      cut = ::truncate("PTM.RES", 20000) == 0; // once the move's first write is made
    }
  });
  const int slot_shown = here.install(DriverKind::svga, 1);
  watch_file_writes({});
  ASSERT_TRUE(cut && slot_shown == slot::write_error)
      << "the installation went through a file cut short under it";
  EXPECT_TRUE(here.now() == here.before) << "PTM.RES is not as it was";
}

} // namespace
} // namespace ptm
