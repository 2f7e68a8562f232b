// Whole runs of the installer with one failure injected at every point: for each scenario a clean
// run counts the calls through each fault point (the allocations, file-primitive calls and
// PTM.EXE stream calls it makes), and the run is repeated once for every one of them made to
// fail, in every way. Each run must end with
// the closing message its design names; leave PTM.EXE byte for byte as it was, or holding
// exactly the new block after "updated"; leave PTM.RES byte for byte as it was, or installed as
// intended where no failure was shown; leave no journal behind; and give back every block of
// memory and every descriptor it took. A call that comes back interrupted is made again, and
// changes nothing at all.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "console/headless.h"
#include "main/main_flow.h"
#include "model/target_file.h"
#include "platform/cp437.h"
#include "platform/fault_point.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/installer_run.h"
#include "support/library_states.h"
#include "support/param_name.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/texts_run.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using namespace std::literals;
using sample::Bytes;
using test::InstallState;

const Bytes alder = sample::svga_driver("Alder Ray 640", 40);
const Bytes cedar = sample::svga_driver("Cedar Quad 800", 40);
const Bytes dogwood = sample::svga_driver("Dogwood Hex 1024", 60);
const Bytes birch = sample::printer_driver("Birch Dot 9", 30);
const Bytes elm = sample::printer_driver("Elm Jet 24", 50);

// The files of the installation every run starts from.
struct Installation {
  Bytes exe = sample::sample_exe(sample::sample_block(), config_block_offset + 500);
  Bytes main_library = sample::build_library({{"TEXT", 1, Bytes(13, 'w')},
                                              {"GRAF", 255, alder},
                                              {"PICT", 7, Bytes(64, 0x81)},
                                              {"PDRV", 0, birch},
                                              {"TEXT", 2, Bytes(13, 'k')}});
  Bytes svga_library =
      sample::build_library({{"GRAF", 100, cedar}, {"GRAF", 101, alder}, {"GRAF", 102, dogwood}});
  Bytes printer_library = sample::build_library({{"PDRV", 1, birch}, {"PDRV", 2, elm}});
  Bytes texts = sample::build_library({test::text_entry(0, "%s gespeichert.\r\n\0"sv),
                                       test::text_entry(3, "Abbruch\0"sv),
                                       test::text_entry(47, "Bitte warten...\0"sv)});
};

const Installation installation;

enum class Goal : std::uint8_t { save_edits, abort_edits, install, startup };

struct Scenario {
  const char* name;
  Goal goal;
  bool with_texts = false;
  DriverKind kind = DriverKind::svga;
  const char* target = "";     // the driver to install, by its name ("None" for none)
  const Bytes* data = nullptr; // its bytes; nullptr for "None"
  const Bytes* main_library = &installation.main_library; // PTM.RES as the run finds it
};

// A PTM.RES with no Super VGA driver installed.
const Bytes nothing_installed = sample::build_library(
    {{"TEXT", 1, Bytes(13, 'w')}, {"PICT", 7, Bytes(64, 0x81)}, {"PDRV", 0, birch}});

const Scenario scenarios[] = {
    {"save after edits", Goal::save_edits},
    {"abort after edits", Goal::abort_edits},
    {"Super VGA install", Goal::install, false, DriverKind::svga, "Dogwood Hex 1024", &dogwood},
    {"printer install", Goal::install, false, DriverKind::printer, "Elm Jet 24", &elm},
    {"None", Goal::install, false, DriverKind::svga, "None", nullptr},
    {"reinstall of the installed driver", Goal::install, false, DriverKind::svga, "Alder Ray 640",
     &alder},
    {"Super VGA install with none installed", Goal::install, false, DriverKind::svga,
     "Cedar Quad 800", &cedar, &nothing_installed},
    {"save with a PTMINSTL.RES", Goal::save_edits, true},
    {"start-up with every library present", Goal::startup, true},
};

// Shows a scenario by its name in the test's listing.
void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

// The edits of the edit scenarios: the printer cycled, "show export results" toggled, back.
const std::vector<KeyCode> edits = {key::f1,   key::enter, key::down, key::down,
                                    key::down, key::enter, key::f10};

// The user of one run: a fixed list of keys, or for an installation one that looks at the
// screen to reach its driver whatever the screen shows, and notes what it saw.
struct User {
  const Scenario* scenario = nullptr;
  std::deque<KeyCode> keys; // fixed keys still to press
  enum class Stage : std::uint8_t { menu, screen, installing, leaving } stage = Stage::menu;
  bool installed = false; // F10 was pressed on the driver screen with the target marked
  std::string error_line; // the status line of a failed installation
  int bells = 0;
  int pressed = 0;
};

User user;

// Tells whether the main menu is on the screen.
bool at_main_menu() {
  return test::cells_text(4, 13, 5) == " F9: " && test::cells_text(4, 14, 5) == "F10: ";
}

// The name of the driver screen entry on `row` (column 4), without its trailing blanks.
std::string entry_name_on(int row) {
  std::string name = test::cells_text(6, row, 30);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// Returns the key an installing user presses on the driver screen now.
KeyCode driver_screen_key() {
  int target = 0;
  int highlighted = 0;
  int marked = 0;
  for (int row = 3; row <= 24 && !entry_name_on(row).empty(); ++row) {
    target = entry_name_on(row) == user.scenario->target ? row : target;
    highlighted = test::attr_at(4, row) == attr_inverse ? row : highlighted;
    marked = screen_model().cells[row - 1][3].ch == 0xF0 ? row : marked;
  }
  if (target == 0) {
    user.stage = User::Stage::leaving; // the driver is not on offer: leave without a change
    return key::f9;
  }
  if (highlighted != target) {
    return key::down;
  }
  if (marked != target) {
    return key::enter;
  }
  user.stage = User::Stage::installing;
  user.installed = true;
  return key::f10;
}

// Returns the key an installing user presses now.
KeyCode installing_key() {
  const int driver_row = user.scenario->kind == DriverKind::svga ? 11 : 12;
  switch (user.stage) {
    case User::Stage::menu:
      if (at_main_menu() && test::cells_text(4, driver_row, 5) != "     ") {
        user.stage = User::Stage::screen;
        return user.scenario->kind == DriverKind::svga ? key::f2 : key::f3;
      }
      return key::f9; // the kind is not offered
    case User::Stage::screen:
      return driver_screen_key();
    case User::Stage::installing:
      if (headless_stats().bells > user.bells) {
        user.bells = headless_stats().bells;
        user.error_line = test::row_text(25);
        return 'x'; // the key the message waits for
      }
      return key::f9;
    case User::Stage::leaving:
      break;
  }
  return key::f9;
}

// Gives the headless keyboard the user's next key.
void press_next_key() {
  if (++user.pressed > 100) {
    add_headless_keys({key::f9}); // a run that goes round in circles ends
  } else if (user.scenario->goal != Goal::install) {
    add_headless_keys({user.keys.empty() ? key::f9 : user.keys.front()});
    if (!user.keys.empty()) {
      user.keys.pop_front();
    }
  } else {
    add_headless_keys({installing_key()});
  }
}

// Writes `bytes` into the current directory as `name`.
void put(const char* name, const Bytes& bytes) {
  ASSERT_TRUE(sample::write_file(name, bytes));
}

// The number of descriptors the process holds open.
int open_descriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  int count = 0;
  while (dir != nullptr && ::readdir(dir) != nullptr) {
    ++count;
  }
  if (dir != nullptr) {
    ::closedir(dir);
  }
  return count;
}

// What one run did and left.
struct Outcome {
  int status = -1;
  std::string out;
  Bytes exe;
  Bytes main_library;
  bool untouched_libraries = false; // the driver libraries and PTMINSTL.RES as they were
  long leaked_blocks = 0;
  int leaked_descriptors = 0;
  bool installed = false;
  std::string error_line;
  bool journal_left = false;
};

// How a run is made to fail: nothing, or the `nth` call through one fault point, as `fault`.
struct Injection {
  FaultPoint* point = nullptr;
  unsigned nth = 0;
  std::uint8_t fault = 0;
};

// Returns `fault` as its fault point has it.
template <typename Fault> constexpr std::uint8_t as_code(Fault fault) {
  return static_cast<std::uint8_t>(fault);
}

// The fault points a run is made to fail through, each with every way it fails in.
struct Seam {
  FaultPoint* point;
  std::vector<std::uint8_t> faults;
};
const Seam seams[] = {
    {&memory_fault_point, {0}},
    {&file_fault_point,
     {as_code(FileFault::error), as_code(FileFault::short_read), as_code(FileFault::short_write),
      as_code(FileFault::eintr)}},
    {&stream_fault_point,
     {as_code(StreamFault::fail), as_code(StreamFault::short_io), as_code(StreamFault::sync_fails),
      as_code(StreamFault::sync_eintr), as_code(StreamFault::write_eintr)}},
};

// Runs `scenario` on fresh files with `injection` armed; returns what it did.
Outcome run_once(const Scenario& scenario, const Injection& injection) {
  put("PTM.EXE", installation.exe);
  put("PTM.RES", *scenario.main_library);
  put("PTMDRV.RES", installation.svga_library);
  put("PTMPDR.RES", installation.printer_library);
  std::remove("PTMINSTL.RES");
  if (scenario.with_texts) {
    put("PTMINSTL.RES", installation.texts);
  }
  restore_default_messages();
  user = User{};
  user.scenario = &scenario;
  if (scenario.goal == Goal::save_edits || scenario.goal == Goal::abort_edits) {
    user.keys.assign(edits.begin(), edits.end());
    user.keys.push_back(scenario.goal == Goal::save_edits ? key::f10 : key::f9);
  }
  const long blocks = allocations_held();
  const int descriptors = open_descriptors();
  disarm_fault_points();
  if (injection.point != nullptr) {
    arm_fault_point(*injection.point, injection.nth, injection.fault);
  }
  HeadlessOptions options;
  options.at_key_read = press_next_key;
  const test::RunResult run = test::run_installer_with({}, options);
  Outcome outcome;
  outcome.status = run.status;
  outcome.out = run.out;
  outcome.leaked_blocks = allocations_held() - blocks;
  outcome.leaked_descriptors = open_descriptors() - descriptors;
  outcome.exe = sample::read_file("PTM.EXE");
  outcome.main_library = sample::read_file("PTM.RES");
  outcome.untouched_libraries =
      sample::read_file("PTMDRV.RES") == installation.svga_library &&
      sample::read_file("PTMPDR.RES") == installation.printer_library &&
      (!scenario.with_texts || sample::read_file("PTMINSTL.RES") == installation.texts);
  outcome.installed = user.installed;
  outcome.error_line = user.error_line;
  outcome.journal_left = ::access("PTMINSTL.JNL", F_OK) == 0;
  std::remove("PTMINSTL.JNL");
  return outcome;
}

// Returns the closing message of `slot` as the run's message table has it on standard output.
std::string closing_text(int slot_number) {
  if (slot_number == slot::aborted) {
    return stdout_bytes(std::string(message_text(slot::aborted)) + "\r\n");
  }
  return stdout_bytes(expand_name(message_text(slot_number), "PTM.EXE"));
}

// Returns the slot whose closing message `out` is exactly, or -1.
int closing_slot(const std::string& out) {
  for (int s : {slot::updated, slot::update_error, slot::aborted, slot::wrong_version,
                slot::block_not_found, slot::exe_not_found}) {
    if (out == closing_text(s)) {
      return s;
    }
  }
  return -1;
}

// Returns the exit status that goes with the closing message of `slot`.
int status_of(int slot_number) {
  return slot_number == slot::updated   ? exit_saved
         : slot_number == slot::aborted ? exit_aborted
                                        : exit_other;
}

// Returns the slot of the installation error shown on `line`, or 0 for none.
int error_slot(const std::string& line) {
  for (int s : {slot::write_error, slot::read_error, slot::memory_error, slot::resource_error}) {
    if (!line.empty() && line.starts_with(message_text(s))) {
      return s;
    }
  }
  return line.empty() ? 0 : -1;
}

class FailureSweep : public ::testing::TestWithParam<Scenario> {
protected:
  void TearDown() override {
    disarm_fault_points();
    stop_headless();
    restore_default_messages();
  }

  // Checks one run against the clean one; returns a description of what is wrong, or "".
  std::string judge(const Injection& injection, const Outcome& run) {
    std::string wrong;
    const auto fault = [&](const std::string& what) { wrong += what + "; "; };
    // The closing message: a failing stream open, read or write names itself; a call that only
    // came back interrupted changes nothing; anything else leaves the message of the clean run,
    // or, where the save was to come, may make the save fail.
    const bool stream = injection.point == &stream_fault_point;
    const bool interrupted_only =
        (injection.point == &file_fault_point && injection.fault == as_code(FileFault::eintr)) ||
        (stream && (injection.fault == as_code(StreamFault::sync_eintr) ||
                    injection.fault == as_code(StreamFault::write_eintr)));
    int expected_slot = clean_slot;
    if (stream && !interrupted_only) {
      expected_slot = injection.nth == 1   ? slot::exe_not_found
                      : injection.nth == 2 ? slot::block_not_found
                                           : slot::update_error;
    }
    const int slot_printed = closing_slot(run.out);
    const bool save_failed =
        clean_slot == slot::updated && slot_printed == slot::update_error && !interrupted_only;
    if (slot_printed != expected_slot && !save_failed) {
      fault("printed [" + run.out + "], not slot " + std::to_string(expected_slot));
    }
    if (run.status != status_of(slot_printed)) {
      fault("exit status " + std::to_string(run.status));
    }
    // PTM.EXE: exactly the new block after "updated", else byte for byte as it was.
    if (slot_printed == slot::updated ? run.exe != clean.exe : run.exe != installation.exe) {
      fault("PTM.EXE holds neither the old nor the new block");
    }
    if (!run.untouched_libraries) {
      fault("a driver library or PTMINSTL.RES was written");
    }
    if (run.journal_left) {
      fault("PTMINSTL.JNL left behind");
    }
    // PTM.RES: as planned where an installation showed no message, else byte for byte as it was.
    const InstallState state = test::install_state(plan, run.main_library);
    const int error = error_slot(run.error_line);
    if (!run.installed) {
      if (state != InstallState::unchanged) {
        fault(std::string("PTM.RES changed without an installation: ") + test::state_name(state));
      }
    } else if (error == 0 && state != InstallState::done) {
      fault(std::string("success shown with PTM.RES ") + test::state_name(state));
    } else if (error == -1) {
      fault("an unknown message: " + run.error_line);
    } else if (error != 0 && state != InstallState::unchanged) {
      fault(std::string("slot ") + std::to_string(error) + " with PTM.RES " +
            test::state_name(state));
    }
    if (interrupted_only && (run.out != clean.out || run.main_library != clean.main_library ||
                             run.error_line != clean.error_line)) {
      fault("an interrupted call changed the outcome");
    }
    if (run.leaked_blocks != 0) {
      fault(std::to_string(run.leaked_blocks) + " blocks of memory not given back");
    }
    if (run.leaked_descriptors != 0) {
      fault(std::to_string(run.leaked_descriptors) + " descriptors left open");
    }
    return wrong;
  }

  test::TempDir dir{test::memory_backed_base()};
  Outcome clean;
  int clean_slot = -1; // the closing message of the clean run
  test::InstallPlan plan;
};

TEST_P(FailureSweep, EveryFailureEndsInANamedState) {
  const Scenario& scenario = GetParam();
  clean = run_once(scenario, {});
  clean_slot = closing_slot(clean.out);
  // How many calls through each fault point the clean run made.
  std::vector<unsigned> calls;
  for (const Seam& seam : seams) {
    calls.push_back(seam.point->calls);
  }
  const bool svga = scenario.kind == DriverKind::svga;
  plan = test::plan_install(*scenario.main_library, svga ? "GRAF" : "PDRV", svga, svga ? 255 : 0,
                            scenario.data != nullptr ? *scenario.data : Bytes{});
  // The clean run itself: its closing message, and the installation as planned.
  ASSERT_EQ(clean_slot, scenario.goal == Goal::save_edits ? slot::updated : slot::aborted);
  ASSERT_EQ(judge({}, clean), "");
  ASSERT_EQ(clean.installed, scenario.goal == Goal::install);
  ASSERT_NE(file_fault_point.calls, 0u);

  // Every call through every fault point, failing in every way it can.
  std::vector<Injection> injections;
  for (std::size_t s = 0; s < std::size(seams); ++s) {
    for (const std::uint8_t fault : seams[s].faults) {
      for (unsigned nth = 1; nth <= calls[s]; ++nth) {
        injections.push_back({seams[s].point, nth, fault});
      }
    }
  }
  unsigned bad = 0;
  for (const Injection& injection : injections) {
    const std::string wrong = judge(injection, run_once(scenario, injection));
    if (!wrong.empty() && ++bad <= 20) {
      ADD_FAILURE() << injection.point->name << " call " << injection.nth << " fault "
                    << int(injection.fault) << ": " << wrong;
    }
  }
  EXPECT_EQ(bad, 0u);
  RecordProperty("injected_runs", static_cast<int>(injections.size()));
  std::printf("[ sweep    ] %s: %u allocations, %u file calls, %u stream calls; %zu injected runs, "
              "%u bad\n",
              scenario.name, calls[0], calls[1], calls[2], injections.size(), bad);
}

std::string scenario_name(const ::testing::TestParamInfo<Scenario>& info) {
  return test::param_name(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FailureSweep, ::testing::ValuesIn(scenarios), scenario_name);

} // namespace
} // namespace ptm
