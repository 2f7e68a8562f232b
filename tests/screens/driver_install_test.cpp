// Installing drivers into PTM.RES, checked against the file's bytes, and the status-line
// messages of the failures.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "console/headless.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/signals.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "screens/driver_install.h"
#include "support/child_run.h"
#include "support/library_states.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using sample::Bytes;
using sample::SampleEntry;
using test::install_state;
using test::InstallPlan;
using test::InstallState;
using test::plan_install;

// Returns the entries that the header's count covers in the library bytes `file`.
std::vector<SampleEntry> entries_of(const Bytes& file) {
  std::vector<SampleEntry> entries;
  if (file.size() < 75) {
    return entries;
  }
  const unsigned count = file[73] | file[74] << 8;
  std::size_t at = 75;
  for (unsigned k = 0; k < count && at + 10 <= file.size(); ++k) {
    SampleEntry entry;
    entry.type.assign(file.begin() + at, file.begin() + at + 4);
    entry.id =
        file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | std::uint32_t(file[at + 7]) << 24;
    const std::size_t length = file[at + 8] | file[at + 9] << 8;
    if (at + 10 + length > file.size()) {
      break;
    }
    entry.data.assign(file.begin() + at + 10, file.begin() + at + 10 + length);
    entries.push_back(entry);
    at += 10 + length;
  }
  return entries;
}

// The entries as "TYPE/id/size" lines, for readable comparisons.
std::vector<std::string> summary(const std::vector<SampleEntry>& entries) {
  std::vector<std::string> out;
  for (const SampleEntry& e : entries) {
    out.push_back(e.type + "/" + std::to_string(e.id) + "/" + std::to_string(e.data.size()));
  }
  return out;
}

const Bytes alpha = sample::svga_driver("Alpha View", 150);
const Bytes beta = sample::svga_driver("Beta View", 400);
const Bytes dot = sample::printer_driver("Dot Nine", 60);
const Bytes ink = sample::printer_driver("Ink Jet Two", 90);
const Bytes text_data{'T', 'e', 'x', 't', 0};
const Bytes pict_data(33, 0x5A);

class DriverInstallTest : public ::testing::Test {
protected:
  void SetUp() override { restore_default_messages(); }

  void TearDown() override {
    stop_headless();
    fail_allocation_at(0);
    fail_file_call_at(0, FileFault::error);
    release_catalog(catalog);
    for (LibraryHandle* handle : {&main_library, &driver_library}) {
      if (*handle != 0) {
        close_library(*handle);
        *handle = 0; // a loop that calls TearDown between its cases closes nothing twice
      }
    }
    restore_default_messages();
  }

  // Writes PTM.RES and the driver library of `kind`, opens both and builds the catalog.
  void prepare(DriverKind kind, const std::vector<SampleEntry>& main_entries,
               const std::vector<SampleEntry>& drivers) {
    this->kind = kind;
    before = sample::build_library(main_entries);
    ASSERT_TRUE(sample::write_file(dir.file("PTM.RES"), before));
    ASSERT_TRUE(sample::write_file(dir.file("DRIVERS.RES"), sample::build_library(drivers)));
    main_library = open_library(dir.file("PTM.RES").c_str());
    driver_library = open_library(dir.file("DRIVERS.RES").c_str());
    ASSERT_NE(main_library, 0);
    ASSERT_NE(driver_library, 0);
    ASSERT_TRUE(build_catalog(kind, driver_library, catalog));
  }

  void prepare_svga() {
    prepare(DriverKind::svga,
            {{"TEXT", 1, text_data}, {"GRAF", 255, alpha}, {"PICT", 7, pict_data}},
            {{"GRAF", 10, alpha}, {"GRAF", 11, beta}});
  }

  // Runs install_driver for `chosen` with two keys waiting: the first for a message, if any.
  void install(std::uint16_t chosen) {
    start_headless({'x', 'y'});
    install_driver(kind, main_library, driver_library, catalog, chosen);
  }

  Bytes now() const { return sample::read_file(dir.file("PTM.RES")); }

  // Checks that the installation showed no message and read no key.
  void expect_no_message() {
    EXPECT_EQ(test::cells_text(1, 25, 8), "Wait... ");
    EXPECT_EQ(headless_stats().bells, 0);
    EXPECT_EQ(read_key(), 'x');
  }

  // Checks that `text` stands on the inverse status line, the bell rang once and one key was
  // read.
  void expect_message(const std::string& text) {
    EXPECT_EQ(test::row_text(25), text + std::string(80 - text.size(), ' '));
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(test::attr_at(column, 25), attr_inverse) << column;
    }
    EXPECT_EQ(headless_stats().bells, 1);
    EXPECT_EQ(read_key(), 'y');
  }

  test::TempDir dir;
  DriverKind kind = DriverKind::svga;
  Bytes before;
  LibraryHandle main_library = 0;
  LibraryHandle driver_library = 0;
  DriverCatalog catalog;
};

TEST_F(DriverInstallTest, ReinstallingTheSameDriverMovesItToTheEnd) {
  prepare_svga();
  install(1);
  expect_no_message();
  EXPECT_EQ(now(), sample::build_library(
                       {{"TEXT", 1, text_data}, {"PICT", 7, pict_data}, {"GRAF", 255, alpha}}));
}

TEST_F(DriverInstallTest, AnotherDriverReplacesTheInstalledOneByteForByte) {
  prepare_svga();
  install(2);
  expect_no_message();
  const auto entries = entries_of(now());
  EXPECT_EQ(summary(entries), (std::vector<std::string>{"TEXT/1/5", "PICT/7/33", "GRAF/255/527"}));
  EXPECT_EQ(entries.back().data, beta);
  EXPECT_EQ(now().size(), sample::build_library(entries).size());
}

TEST_F(DriverInstallTest, NoneRemovesTheInstalledDriverAndAddsNothing) {
  prepare_svga();
  install(0);
  expect_no_message();
  const Bytes after = now();
  EXPECT_EQ(summary(entries_of(after)), (std::vector<std::string>{"TEXT/1/5", "PICT/7/33"}));
  EXPECT_EQ(after.size(), before.size()); // removing never shortens the file
}

TEST_F(DriverInstallTest, NoneWithNothingInstalledLeavesTheFileAlone) {
  prepare(DriverKind::svga, {{"TEXT", 1, text_data}, {"GRAF", 254, alpha}}, {{"GRAF", 10, alpha}});
  install(0);
  expect_no_message();
  EXPECT_EQ(now(), before);
}

// Every entry the lookup of the installed driver could find goes, not only the first: so after
// the installation the lookup finds the new copy, and after "None" nothing.
TEST_F(DriverInstallTest, EveryInstalledCopyIsReplacedByOneNewCopy) {
  const struct {
    const char* what;
    DriverKind kind;
    std::vector<SampleEntry> main;
    std::vector<SampleEntry> drivers;
    std::uint16_t chosen;
    std::vector<std::string> left;
  } cases[] = {
      {"printer, two PDRV entries of any id",
       DriverKind::printer,
       {{"PDRV", 7, dot}, {"TEXT", 1, text_data}, {"PDRV", 0, dot}},
       {{"PDRV", 3, dot}, {"PDRV", 4, ink}},
       2,
       {"TEXT/1/5", "PDRV/0/167"}},
      {"Super VGA, two GRAF/255, a GRAF/254 kept",
       DriverKind::svga,
       {{"GRAF", 255, alpha}, {"GRAF", 254, alpha}, {"TEXT", 1, text_data}, {"GRAF", 255, beta}},
       {{"GRAF", 10, alpha}, {"GRAF", 11, beta}},
       2,
       {"GRAF/254/277", "TEXT/1/5", "GRAF/255/527"}},
      {"Super VGA, two GRAF/255, None",
       DriverKind::svga,
       {{"GRAF", 255, alpha}, {"TEXT", 1, text_data}, {"GRAF", 255, beta}},
       {{"GRAF", 10, alpha}},
       0,
       {"TEXT/1/5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c.kind, c.main, c.drivers);
    install(c.chosen);
    expect_no_message();
    const auto entries = entries_of(now());
    EXPECT_EQ(summary(entries), c.left);
    if (c.chosen != 0) {
      EXPECT_EQ(entries.back().data, c.kind == DriverKind::svga ? beta : ink);
    }
    EXPECT_EQ(find_installed_driver(c.kind, main_library, catalog), c.chosen);
    TearDown();
  }
}

TEST_F(DriverInstallTest, DuplicateIdsInstallTheFirstSuchEntryOfTheLibrary) {
  prepare(DriverKind::svga, {{"TEXT", 1, text_data}}, {{"GRAF", 10, alpha}, {"GRAF", 10, beta}});
  ASSERT_EQ(catalog.entry_count, 3);
  install(2); // listed as "Beta View", but the library's first GRAF/10 is Alpha
  expect_no_message();
  EXPECT_EQ(now(), sample::build_library({{"TEXT", 1, text_data}, {"GRAF", 255, alpha}}));
}

TEST_F(DriverInstallTest, DriverGoneFromItsLibraryIsAResourceErrorAndChangesNothing) {
  prepare_svga();
  catalog.entries[2].id = 99;
  install(2);
  expect_message("Resource error");
  EXPECT_EQ(now(), before);
}

TEST_F(DriverInstallTest, NoMemoryForTheDriverIsAMemoryErrorAndChangesNothing) {
  prepare_svga();
  fail_allocation_at(1);
  install(2);
  expect_message("Memory error");
  EXPECT_EQ(now(), before);
}

TEST_F(DriverInstallTest, ShortReadOfTheDriverIsAReadErrorAndChangesNothing) {
  prepare_svga();
  // Count the calls that find the driver; the next one reads its data.
  fail_file_call_at(0, FileFault::error);
  EntryHeader found;
  ASSERT_TRUE(find_entry(driver_library, "GRAF", 11, found));
  const unsigned finding = file_calls();
  fail_file_call_at(finding + 1, FileFault::short_read);
  install(2);
  expect_message("Read error");
  EXPECT_EQ(now(), before);
}

// No memory for any block the edit takes once the driver is read (the room for the installed
// copies' places, the journal's room, its piece checksums): "Write error", and PTM.RES as it
// was, the old driver still in it. (A read window that cannot be had costs only speed.)
TEST_F(DriverInstallTest, NoMemoryForTheEditIsAWriteErrorAndChangesNothing) {
  prepare_svga();
  const InstallPlan plan = plan_install(before, "GRAF", true, 255, beta);
  fail_allocation_at(0);
  install(2);
  const unsigned allocations = allocation_calls();
  expect_no_message();
  ASSERT_EQ(now(), plan.done);
  TearDown();
  int write_errors = 0;
  for (unsigned nth = 2; nth <= allocations; ++nth) {
    SCOPED_TRACE(nth);
    prepare_svga();
    fail_allocation_at(nth);
    install(2);
    fail_allocation_at(0);
    if (headless_stats().bells == 0) {
      EXPECT_EQ(now(), plan.done);
    } else {
      ++write_errors;
      expect_message("Write error");
      EXPECT_EQ(now(), before);
      EXPECT_EQ(find_installed_driver(DriverKind::svga, main_library, catalog), 1);
    }
    TearDown();
  }
  EXPECT_GE(write_errors, 3);
}

// A write of the new entry that fails after the tail in front of it has been written: the
// installation is rolled back, and PTM.RES is byte for byte what it was, its old driver in
// place.
TEST_F(DriverInstallTest, FailedWriteOfTheNewEntryIsAWriteErrorAndRollsBack) {
  prepare_svga();
  // The clean run tells which call writes the new entry's header: the write of PTM.RES over
  // the end of the entry area once the old driver has gone.
  const InstallPlan plan = plan_install(before, "GRAF", true, 255, beta);
  unsigned entry_write = 0;
  watch_file_writes([&](const FileEvent& e) {
    if (e.kind == FileEventKind::write && e.handle == main_library && e.offset <= plan.append_at &&
        e.offset + e.count > plan.append_at && entry_write == 0) {
      entry_write = file_calls();
    }
  });
  fail_file_call_at(0, FileFault::error);
  install(2);
  watch_file_writes({});
  expect_no_message();
  ASSERT_EQ(now(), plan.done);
  ASSERT_NE(entry_write, 0u);
  TearDown();
  for (FileFault fault : {FileFault::short_write, FileFault::error}) {
    prepare_svga();
    fail_file_call_at(entry_write, fault);
    install(2);
    expect_message("Write error");
    EXPECT_EQ(now(), before);
    EXPECT_EQ(find_installed_driver(DriverKind::svga, main_library, catalog), 1);
    EXPECT_NE(::access("PTMINSTL.JNL", F_OK), 0);
    TearDown();
  }
}

// A PTM.RES whose walk breaks off before its count is reached would lose its driver to the
// removal and then refuse the append: it is left as it is, with "Write error", whatever is
// marked.
TEST_F(DriverInstallTest, PtmResThatCannotBeWalkedIsAWriteErrorAndStaysAsItWas) {
  const std::vector<SampleEntry> entries = {
      {"TEXT", 1, text_data}, {"GRAF", 255, alpha}, {"PICT", 7, pict_data}};
  Bytes cut_in_driver = sample::build_library(entries);
  cut_in_driver.resize(75 + 15 + 10 + 100); // inside the installed driver's data
  Bytes text_too_long = sample::build_library(entries);
  text_too_long[75 + 8] = 0xFF; // the first entry runs past the end: nothing after it is found
  const struct {
    const char* what;
    Bytes library;
  } cases[] = {
      {"count one too high", sample::build_library(entries, 4)},
      {"cut short inside the installed driver", cut_in_driver},
      {"first entry running past the end", text_too_long},
  };
  for (const auto& c : cases) {
    for (std::uint16_t chosen : {1, 2, 0}) {
      SCOPED_TRACE(testing::Message() << c.what << ", chosen " << chosen);
      prepare(DriverKind::svga, {}, {{"GRAF", 10, alpha}, {"GRAF", 11, beta}});
      ASSERT_TRUE(sample::write_file(dir.file("PTM.RES"), c.library));
      install(chosen);
      expect_message("Write error");
      EXPECT_EQ(now(), c.library);
      TearDown();
    }
  }
}

// Every single file call of an installation made to fail, in each way: success is shown only
// with the whole installation done, and every message leaves PTM.RES byte for byte as it was
// ("Write error" too: the journal rolls the edit back). A lookup of the installed driver that
// breaks off must not count as "none installed", which would append the new copy behind the
// old one, leave the old one in effect and show success.
TEST_F(DriverInstallTest, AnyFailingFileCallLeavesTheFileAsBeforeAndNeverAFalseSuccess) {
  const struct {
    const char* what;
    DriverKind kind;
    std::uint16_t chosen;
    Bytes data; // of the chosen driver; empty for "None"
  } cases[] = {
      {"Super VGA, the same again", DriverKind::svga, 1, alpha},
      {"Super VGA, another", DriverKind::svga, 2, beta},
      {"Super VGA, None", DriverKind::svga, 0, {}},
      {"printer, another", DriverKind::printer, 2, ink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool svga = c.kind == DriverKind::svga;
    const auto prepare_case = [&] {
      if (svga) {
        prepare_svga();
      } else {
        prepare(DriverKind::printer,
                {{"TEXT", 1, text_data}, {"PDRV", 7, dot}, {"PICT", 7, pict_data}},
                {{"PDRV", 3, dot}, {"PDRV", 4, ink}});
      }
    };
    prepare_case();
    const InstallPlan plan =
        plan_install(before, svga ? "GRAF" : "PDRV", svga, svga ? 255 : 0, c.data);
    fail_file_call_at(0, FileFault::error);
    install(c.chosen);
    const unsigned calls = file_calls();
    expect_no_message();
    ASSERT_EQ(now(), plan.done);
    TearDown();
    for (FileFault fault : {FileFault::error, FileFault::short_read, FileFault::short_write}) {
      for (unsigned nth = 1; nth <= calls; ++nth) {
        SCOPED_TRACE(testing::Message() << "call " << nth << " fault " << int(fault));
        prepare_case();
        fail_file_call_at(nth, fault);
        install(c.chosen);
        fail_file_call_at(0, fault);
        const InstallState state = install_state(plan, now());
        const std::string status = test::row_text(25);
        if (headless_stats().bells == 0) {
          EXPECT_EQ(state, InstallState::done);
        } else {
          EXPECT_EQ(state, InstallState::unchanged) << status;
        }
        EXPECT_NE(::access("PTMINSTL.JNL", F_OK), 0);
        TearDown();
      }
    }
  }
}

// Without a screen the installation shows nothing, reads no key and tells its outcome by the
// slot it returns; a chosen index past the catalog is no driver and removes nothing.
TEST_F(DriverInstallTest, ReplaceDriverShowsNothingAndReturnsTheSlot) {
  enum class Arrange { nothing, driver_gone, no_memory, count_too_high };
  const struct {
    const char* what;
    Arrange arrange;
    std::uint16_t chosen;
    int slot;
    bool changes;
  } cases[] = {
      {"another driver", Arrange::nothing, 2, 0, true},
      {"None", Arrange::nothing, 0, 0, true},
      {"past the catalog", Arrange::nothing, 3, slot::resource_error, false},
      {"gone from its library", Arrange::driver_gone, 2, slot::resource_error, false},
      {"no memory", Arrange::no_memory, 2, slot::memory_error, false},
      {"PTM.RES counting one entry too many", Arrange::count_too_high, 2, slot::write_error, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prepare_svga();
    if (c.arrange == Arrange::driver_gone) {
      catalog.entries[2].id = 99;
    } else if (c.arrange == Arrange::no_memory) {
      fail_allocation_at(1);
    } else if (c.arrange == Arrange::count_too_high) {
      before = sample::build_library({{"TEXT", 1, text_data}, {"GRAF", 255, alpha}}, 3);
      ASSERT_TRUE(sample::write_file(dir.file("PTM.RES"), before));
    }
    start_headless({});
    const ScreenModel blank = screen_model();
    EXPECT_EQ(replace_driver(kind, main_library, driver_library, catalog, c.chosen), c.slot);
    EXPECT_EQ(now() != before, c.changes);
    EXPECT_EQ(test::row_text(25), std::string(80, ' '));
    EXPECT_EQ(screen_model().attribute, blank.attribute);
    EXPECT_EQ(headless_stats().presents, 0);
    EXPECT_EQ(headless_stats().bells, 0);
    TearDown();
  }
}

// A signal that arrives between the installation's writes of PTM.RES is held until its last
// write is done: one whose default action ends the process ends it only then, with the new
// driver in place; one the program catches is only noted, for the key loop to act on.
TEST_F(DriverInstallTest, SignalBetweenTheWritesWaitsForTheLastWrite) {
  const struct {
    const char* what;
    int signal_number;
    bool caught; // the program's own handler takes it
  } cases[] = {
      {"SIGUSR1", SIGUSR1, false},
      {"SIGQUIT", SIGQUIT, false},
      {"SIGTERM", SIGTERM, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The installed driver has 710 bytes behind it: the tail and the header are written apart.
    prepare(DriverKind::svga,
            {{"TEXT", 1, text_data}, {"GRAF", 255, alpha}, {"PICT", 7, Bytes(700, 0x5A)}},
            {{"GRAF", 10, alpha}, {"GRAF", 11, beta}});
    const InstallPlan plan = plan_install(before, "GRAF", true, 255, beta);
    const int status = test::wait_status_of_child([&] {
      if (c.caught) {
        install_signal_handlers();
      } else {
        std::signal(c.signal_number, SIG_DFL);
      }
      int writes = 0;
      watch_file_writes([&](const FileEvent& e) {
        if (e.kind == FileEventKind::write && e.handle == main_library && ++writes == 1) {
          std::raise(c.signal_number);
        }
      });
      const int slot = replace_driver(kind, main_library, driver_library, catalog, 2);
      return slot == 0 && take_pending_signal() == c.signal_number ? 0 : 1;
    });
    if (c.caught) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
    }
    EXPECT_EQ(test::install_state(plan, now()), InstallState::done);
    TearDown();
  }
}

// A signal that ends the run and arrives at any call of an installation either stops it while
// it only reads, nothing written, or, once its first write has begun, waits until the last one
// is done: PTM.RES is never left in between.
TEST_F(DriverInstallTest, SignalAtEveryCallStopsTheReadingOrWaitsForTheLastWrite) {
  prepare_svga();
  const InstallPlan plan = plan_install(before, "GRAF", true, 255, beta);
  fail_file_call_at(0, FileFault::error);
  ASSERT_EQ(replace_driver(kind, main_library, driver_library, catalog, 2), 0);
  const unsigned calls = file_calls();
  TearDown();
  std::string outcomes; // one letter per call: 'u' unchanged with a failure, 'd' done
  for (unsigned nth = 1; nth <= calls; ++nth) {
    SCOPED_TRACE(testing::Message() << "call " << nth);
    prepare_svga();
    fail_file_call_at(nth, FileFault::interrupted);
    const int slot = replace_driver(kind, main_library, driver_library, catalog, 2);
    fail_file_call_at(0, FileFault::error);
    EXPECT_EQ(take_pending_signal(), SIGTERM);
    const InstallState state = install_state(plan, now());
    outcomes += slot != 0 && state == InstallState::unchanged ? 'u'
                : slot == 0 && state == InstallState::done    ? 'd'
                                                              : '?';
    TearDown();
  }
  // The reading comes first and the writing after it: no outcome but these two, in this order.
  const std::size_t first_done = outcomes.find('d');
  ASSERT_NE(first_done, std::string::npos) << outcomes;
  EXPECT_GT(first_done, 0u) << outcomes;
  EXPECT_EQ(outcomes, std::string(first_done, 'u') + std::string(calls - first_done, 'd'));
}

TEST_F(DriverInstallTest, ReplacedErrorTextsNameTheLibraryAndFormatNothingElse) {
  const struct {
    int slot;
    const char* text;
    const char* shown;
  } cases[] = {
      {slot::resource_error, "%s has no such driver", "PTM.RES has no such driver"},
      {slot::resource_error, "%n%d%x %s %s", "%n%d%x PTM.RES %s"},
      {slot::resource_error, "100%% gone", "100% gone"},
  };
  for (const auto& c : cases) {
    std::snprintf(message_table().slots[c.slot].data(), message_slot_size, "%s", c.text);
    start_headless({'x', 'y'});
    show_error(c.slot);
    expect_message(c.shown);
  }
}

TEST_F(DriverInstallTest, WaitIsPresentedAtOnceInInverse) {
  start_headless({});
  show_wait();
  EXPECT_EQ(test::row_text(25), "Wait..." + std::string(73, ' '));
  EXPECT_EQ(test::attr_at(80, 25), attr_inverse);
  EXPECT_EQ(screen_model().attribute, attr_inverse);
  EXPECT_EQ(headless_stats().presents, 1);
}

} // namespace
} // namespace ptm
