// A terminating signal during start-up ends the run after the step it arrived in: before the
// terminal is taken with "Aborted" and 128 + the signal, after it with the terminal given back
// first; never by going on to the first screen. Each run is a child of its own, so a run that
// hangs or ends elsewhere fails instead of taking the tests with it.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/headless.h"
#include "main/main_flow.h"
#include "model/target_file.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/signals.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/child_run.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"
#include "support/texts_run.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using namespace std::literals;
using sample::Bytes;

// An installation with every file start-up reads; the texts leave slot 3 as built in.
struct Installation {
  Bytes exe = sample::sample_exe(sample::sample_block());
  Bytes main_library = sample::build_library({{"TEXT", 1, Bytes(13, 'w')},
                                              {"GRAF", 255, sample::svga_driver("Alder Ray 640")},
                                              {"PDRV", 0, sample::printer_driver("Birch Dot 9")}});
  Bytes svga_library = sample::build_library({{"GRAF", 100, sample::svga_driver("Cedar Quad")},
                                              {"GRAF", 101, sample::svga_driver("Alder Ray 640")}});
  Bytes printer_library =
      sample::build_library({{"PDRV", 1, sample::printer_driver("Birch Dot 9")},
                             {"PDRV", 2, sample::printer_driver("Elm Jet 24")}});
  Bytes texts = sample::build_library({test::text_entry(0, "%s gespeichert.\r\n\0"sv),
                                       test::text_entry(47, "Bitte warten...\0"sv)});
};

const Installation installation;

struct NamedFile {
  const char* name;
  const Bytes* bytes;
};

const NamedFile files[] = {{"PTM.EXE", &installation.exe},
                           {"PTM.RES", &installation.main_library},
                           {"PTMDRV.RES", &installation.svga_library},
                           {"PTMPDR.RES", &installation.printer_library},
                           {"PTMINSTL.RES", &installation.texts}};

// Where the signal arrives: before start-up, as the Nth file or PTM.EXE stream call begins
// (the seam notes SIGTERM), or as the terminal is taken.
struct Arrival {
  enum class At : std::uint8_t { nowhere, before, file_call, stream_call, terminal } at;
  unsigned nth = 0;
  int signal_number = SIGTERM;
};

// What the terminal opener of a run saw.
struct Opening {
  bool opened = false;
  bool signal_was_pending = false; // a signal was pending when the terminal was taken
  bool key_read = false;           // the run came to read a key: its first screen
  int signal_at_terminal = 0;      // the signal to note once the terminal is taken, or 0
  unsigned file_calls_at_key = 0;  // the file calls made up to the first key read
  unsigned stream_calls_at_key = 0;
};

Opening opening;

// Takes the headless terminal, noting what the run asked of it.
bool open_watched(std::string&) {
  opening.opened = true;
  opening.signal_was_pending = signal_pending();
  HeadlessOptions options;
  options.at_key_read = [] {
    if (!opening.key_read) {
      opening.file_calls_at_key = file_calls();
      opening.stream_calls_at_key = stream_calls_made();
    }
    opening.key_read = true;
  };
  start_headless({key::f9}, std::move(options));
  if (opening.signal_at_terminal != 0) {
    note_signal(opening.signal_at_terminal);
  }
  return true;
}

// The number of descriptors the process holds open.
int open_descriptors() {
  int count = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    count += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
  }
  return count;
}

// Runs the installer once (in the child) with the signal arriving at `arrival`; returns what
// is wrong with the run, or "" when it ended as it should. A run without a signal says how
// many file and stream calls it made up to its first key read instead.
std::string judged_run(const Arrival& arrival) {
  restore_default_messages();
  opening = Opening{};
  const long blocks = allocations_held();
  const int descriptors = open_descriptors();
  fail_file_call_at(arrival.at == Arrival::At::file_call ? arrival.nth : 0, FileFault::interrupted);
  fail_stream_call_at(arrival.at == Arrival::At::stream_call ? arrival.nth : 0,
                      StreamFault::interrupted);
  opening.signal_at_terminal = arrival.at == Arrival::At::terminal ? arrival.signal_number : 0;
  if (arrival.at == Arrival::At::before) {
    note_signal(arrival.signal_number);
  }
  test::capture_stdout();
  const int status = run_installer(open_watched);
  test::stop_capturing_stdout();
  if (arrival.at == Arrival::At::nowhere) {
    return std::to_string(opening.file_calls_at_key) + " " +
           std::to_string(opening.stream_calls_at_key);
  }
  std::string wrong;
  const auto fault = [&](const std::string& what) { wrong += what + "; "; };
  if (status != exit_signal_base + arrival.signal_number) {
    fault("exit status " + std::to_string(status));
  }
  if (test::captured_stdout() != "Aborted\r\n") {
    fault("printed [" + test::captured_stdout() + "]");
  }
  if (opening.key_read) {
    fault("went on to the first screen");
  }
  if (opening.opened && opening.signal_was_pending) {
    fault("took the terminal with a signal pending");
  }
  if (terminal_held()) {
    fault("kept the terminal");
  } else if (opening.opened && (headless_stats().presents != 1 || screen_model().row != 22)) {
    fault("gave the terminal back without the abort's blank screen and row 23");
  }
  if (arrival.at == Arrival::At::before && (file_calls() != 0 || stream_calls_made() != 0)) {
    fault("touched a file after a signal that came before start-up");
  }
  for (const NamedFile& file : files) {
    if (sample::read_file(file.name) != *file.bytes) {
      fault(std::string(file.name) + " changed");
    }
  }
  if (allocations_held() != blocks) {
    fault("memory not given back");
  }
  if (open_descriptors() != descriptors) {
    fault("descriptors left open");
  }
  if (signal_pending()) {
    fault("the signal was left pending");
  }
  return wrong;
}

// Runs judged_run in a child; a child that hangs or ends otherwise says so.
std::string run_in_child(const Arrival& arrival) {
  std::string text;
  if (!test::text_of_child([&] { return judged_run(arrival); }, text, 30)) {
    return text + "the run did not come back from start-up (it hung, crashed or ended elsewhere)";
  }
  return text;
}

class StartUpSignal : public ::testing::Test {
protected:
  void SetUp() override {
    for (const NamedFile& file : files) {
      ASSERT_TRUE(sample::write_file(file.name, *file.bytes));
    }
  }

  test::TempDir dir;
};

// Ctrl+C, SIGTERM and SIGHUP that came before start-up end it before anything is opened.
TEST_F(StartUpSignal, SignalBeforeStartUpEndsItBeforeAnyFileIsOpened) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EQ(run_in_child({Arrival::At::before, 0, signal_number}), "") << signal_number;
  }
}

// A signal that arrives as the terminal is taken ends the run before the first screen, the
// terminal given back first.
TEST_F(StartUpSignal, SignalAsTheTerminalIsTakenGivesItBackBeforeTheFirstScreen) {
  EXPECT_EQ(run_in_child({Arrival::At::terminal, 0, SIGHUP}), "");
}

// A signal that arrives at any file or PTM.EXE stream call of start-up (the text overrides,
// PTM.EXE, each library and its catalog) ends the run after that step, never at the menu.
TEST_F(StartUpSignal, SignalAtEveryStartUpCallEndsTheRunAfterItsStep) {
  const std::string counts = run_in_child({Arrival::At::nowhere});
  unsigned file_count = 0;
  unsigned stream_count = 0;
  ASSERT_EQ(std::sscanf(counts.c_str(), "%u %u", &file_count, &stream_count), 2) << counts;
  ASSERT_GT(file_count, 20u);  // the texts, three libraries and two catalogs were read
  ASSERT_EQ(stream_count, 2u); // PTM.EXE opened and read
  for (unsigned nth = 1; nth <= file_count; ++nth) {
    EXPECT_EQ(run_in_child({Arrival::At::file_call, nth}), "") << "file call " << nth;
  }
  for (unsigned nth = 1; nth <= stream_count; ++nth) {
    EXPECT_EQ(run_in_child({Arrival::At::stream_call, nth}), "") << "stream call " << nth;
  }
}

} // namespace
} // namespace ptm
