// Power cuts in the middle of every kind of edit, then the next start. The changes an edit makes
// to its file, to the journal and to the directory (writes, syncs, truncations, the journal's
// creation and removal, directory syncs) are heard through the watcher seam and replayed onto the
// file as it was: every prefix of them, and every state a power cut may leave (what each file
// had synced, any subset of its writes since, and the journal's name as created or removed
// before the last directory sync, or as it was before). The next start's recovery then runs on
// each state, and the file must read byte for byte as before the edit or as after it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "model/driver_catalog.h"
#include "model/exe_block.h"
#include "model/target_file.h"
#include "platform/file_io.h"
#include "reslib/resource_library.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "screens/driver_install.h"
#include "support/param_name.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using sample::Bytes;
using sample::SampleEntry;

// The two files an edit changes: the file edited and its journal.
enum class Disk : std::uint8_t { target, journal };

// One change as heard.
struct Change {
  FileEventKind kind = FileEventKind::write;
  Disk file = Disk::target;
  std::uint32_t offset = 0; // of a write; the length a truncation cuts to
  Bytes bytes;
};

// What the disk holds at one moment.
struct DiskState {
  Bytes target;
  bool journal_named = false;
  Bytes journal;
  bool operator==(const DiskState&) const = default;
};

// Applies `change` to `state` as a disk that keeps it whole does.
void apply(DiskState& state, const Change& change) {
  Bytes& file = change.file == Disk::target ? state.target : state.journal;
  switch (change.kind) {
    case FileEventKind::write:
      if (file.size() < change.offset + change.bytes.size()) {
        file.resize(change.offset + change.bytes.size(), 0);
      }
      std::copy(change.bytes.begin(), change.bytes.end(), file.begin() + change.offset);
      break;
    case FileEventKind::truncate:
      file.resize(change.offset, 0);
      break;
    case FileEventKind::create:
      state.journal_named = true;
      state.journal.clear();
      break;
    case FileEventKind::remove:
      state.journal_named = false;
      break;
    case FileEventKind::sync:
    case FileEventKind::directory_sync:
      break;
  }
}

// Tells whether `change` changes a file's bytes (as opposed to a name, or making things durable).
bool changes_bytes(const Change& change) {
  return change.kind == FileEventKind::write || change.kind == FileEventKind::truncate;
}

// Listens to an edit: the journal is the file created during it, every other file written is
// the target.
class Recorder {
public:
  Recorder() {
    watch_file_writes([this](const FileEvent& e) { hear(e); });
  }
  ~Recorder() { watch_file_writes({}); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Notes a write of the target that no primitive makes (the PTM.EXE stream's).
  void note_target_write(std::uint32_t offset, const Bytes& bytes) {
    changes.push_back({FileEventKind::write, Disk::target, offset, bytes});
  }

  std::vector<Change> changes;

private:
  void hear(const FileEvent& e) {
    if (e.kind == FileEventKind::create) {
      journal_handle = e.handle;
    }
    const Disk file = e.handle != 0 && e.handle == journal_handle ? Disk::journal : Disk::target;
    Change change{e.kind, e.kind == FileEventKind::remove ? Disk::journal : file, e.offset, {}};
    if (e.kind == FileEventKind::write) {
      change.bytes.assign(e.bytes, e.bytes + e.count);
    }
    changes.push_back(change);
  }

  FileHandle journal_handle = 0;
};

// The changes to one file since it was last synced, up to a moment.
struct Pending {
  std::vector<Change> durable; // everything up to its last sync, in order
  std::vector<Change> since;   // its byte changes after that
};

// Splits the byte changes to `file` among the first `cut` changes at its last sync.
Pending pending_of(const std::vector<Change>& changes, std::size_t cut, Disk file) {
  Pending pending;
  for (std::size_t k = 0; k < cut; ++k) {
    const Change& change = changes[k];
    if (change.file != file) {
      continue;
    }
    if (change.kind == FileEventKind::sync) {
      pending.durable.insert(pending.durable.end(), pending.since.begin(), pending.since.end());
      pending.since.clear();
    } else if (changes_bytes(change)) {
      pending.since.push_back(change);
    }
  }
  return pending;
}

// The subsets of `count` changes a power cut may keep, as bit masks: all of them for up to
// twelve changes, else every prefix and every prefix but one.
std::vector<std::uint32_t> kept_subsets(std::size_t count) {
  std::vector<std::uint32_t> subsets;
  if (count <= 12) {
    for (std::uint32_t mask = 0; mask < (1u << count); ++mask) {
      subsets.push_back(mask);
    }
    return subsets;
  }
  for (std::size_t n = 0; n <= count && n < 32; ++n) {
    const std::uint32_t prefix = n == 32 ? ~0u : (1u << n) - 1;
    subsets.push_back(prefix);
    for (std::size_t gap = 0; gap + 1 < n; ++gap) {
      subsets.push_back(prefix & ~(1u << gap));
    }
  }
  return subsets;
}

// Applies the durable changes and the `mask` subset of the pending ones of `pending` to `bytes`.
void apply_kept(Bytes& bytes, const Pending& pending, std::uint32_t mask, Disk file) {
  DiskState state;
  Bytes& target = file == Disk::target ? state.target : state.journal;
  target = bytes;
  for (const Change& change : pending.durable) {
    apply(state, change);
  }
  for (std::size_t k = 0; k < pending.since.size() && k < 32; ++k) {
    if ((mask >> k & 1) != 0) {
      apply(state, pending.since[k]);
    }
  }
  bytes = target;
}

// Whether the journal's name may exist after a cut at `cut`: the name as the last directory
// sync left it, or as any of the creations and removals since left it.
std::vector<bool> possible_names(const std::vector<Change>& changes, std::size_t cut) {
  bool synced = false;
  std::vector<bool> since;
  for (std::size_t k = 0; k < cut; ++k) {
    const FileEventKind kind = changes[k].kind;
    if (kind == FileEventKind::directory_sync) {
      synced = since.empty() ? synced : since.back();
      since.clear();
    } else if (kind == FileEventKind::create || kind == FileEventKind::remove) {
      since.push_back(kind == FileEventKind::create);
    }
  }
  std::vector<bool> names = {synced};
  names.insert(names.end(), since.begin(), since.end());
  return names;
}

// Every state a power cut after the first `cut` changes may leave on the disk.
std::vector<DiskState> crash_states(const DiskState& before, const std::vector<Change>& changes,
                                    std::size_t cut) {
  const Pending target = pending_of(changes, cut, Disk::target);
  const Pending journal = pending_of(changes, cut, Disk::journal);
  std::vector<DiskState> states;
  for (const bool named : possible_names(changes, cut)) {
    for (const std::uint32_t target_mask : kept_subsets(target.since.size())) {
      for (const std::uint32_t journal_mask :
           named ? kept_subsets(journal.since.size()) : std::vector<std::uint32_t>{0}) {
        DiskState state = before;
        apply_kept(state.target, target, target_mask, Disk::target);
        state.journal_named = named;
        if (named) {
          apply_kept(state.journal, journal, journal_mask, Disk::journal);
        }
        states.push_back(state);
      }
    }
  }
  return states;
}

// How many states of a replay read as neither before nor after.
struct Tally {
  std::size_t states = 0;
  std::size_t broken = 0;
};

// The files of an installation directory the edits run in.
const Bytes exe = sample::sample_exe(sample::sample_block(), 171250 + 500);
const Bytes alder = sample::svga_driver("Alder Ray 640", 40);
const Bytes cedar = sample::svga_driver("Cedar Quad 800", 70);
const Bytes birch = sample::printer_driver("Birch Dot 9", 30);
const Bytes drivers = sample::build_library({{"GRAF", 100, cedar}, {"GRAF", 101, alder}});

// An edit to replay: the files it starts from and what it does.
struct Scenario {
  const char* name;
  Bytes main_library;   // PTM.RES before
  Bytes exe_file;       // PTM.EXE before
  std::uint16_t chosen; // the catalog entry to install: 0 None, 1 Cedar, 2 Alder; 3: a save
};

// Shows a scenario by its name in the test's listing, not by its bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

constexpr std::uint16_t save = 3;

// A PTM.RES with Alder installed at `where` (0 first, 1 in the middle, 2 last) among others,
// and `tail` bytes of pictures behind the others.
Bytes library_with_alder(int where, std::size_t tail = 0) {
  std::vector<SampleEntry> entries = {
      {"TEXT", 1, Bytes(13, 'w')}, {"PICT", 7, Bytes(64, 0x81)}, {"PDRV", 0, birch}};
  for (std::size_t done = 0; done < tail; done += 50000) {
    entries.push_back({"PICT", static_cast<std::uint32_t>(10 + done / 50000),
                       Bytes(50000, static_cast<std::uint8_t>(done / 50000 + 3))});
  }
  const std::size_t at = where == 0 ? 0 : where == 1 ? 2 : entries.size();
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), {"GRAF", 255, alder});
  return sample::build_library(entries);
}

// A PTM.EXE that ends inside the block, after its version words: a save lengthens it.
Bytes exe_ending_in_block() {
  return Bytes(exe.begin(), exe.begin() + 171250 + 20);
}

class EditReplay : public ::testing::TestWithParam<Scenario> {
protected:
  void TearDown() override { watch_file_writes({}); }

  // Writes the files of `state` for the scenario (the target is PTM.RES, or PTM.EXE for a
  // save) into the directory.
  void put_state(const DiskState& state) {
    const bool saving = GetParam().chosen == save;
    ASSERT_TRUE(sample::write_file("PTM.EXE", saving ? state.target : GetParam().exe_file));
    ASSERT_TRUE(sample::write_file("PTM.RES", saving ? GetParam().main_library : state.target));
    std::remove("PTMINSTL.JNL");
    if (state.journal_named) {
      ASSERT_TRUE(sample::write_file("PTMINSTL.JNL", state.journal));
    }
  }

  // Runs the edit on the scenario's files; returns what it changed, with `after` the target as
  // it left it.
  std::vector<Change> run_edit(Bytes& after) {
    const Scenario& scenario = GetParam();
    DiskState start;
    start.target = scenario.chosen == save ? scenario.exe_file : scenario.main_library;
    put_state(start);
    Recorder recorder;
    if (scenario.chosen == save) {
      TargetFile file;
      ConfigBlock block;
      EXPECT_EQ(load_exe_block(file, block), 0);
      block.bytes[100] ^= 0x5A;
      const Bytes written(block.bytes.begin(), block.bytes.end());
      watch_target_writes([&] { recorder.note_target_write(171250, written); });
      EXPECT_TRUE(write_target(file, 171250, block.bytes.data(), block.bytes.size()));
      watch_target_writes({});
      close_target(file);
      after = sample::read_file("PTM.EXE");
    } else {
      EXPECT_TRUE(sample::write_file("PTMDRV.RES", drivers));
      LibraryHandle main_library = open_library("PTM.RES");
      LibraryHandle driver_library = open_library("PTMDRV.RES");
      DriverCatalog catalog;
      EXPECT_TRUE(build_catalog(DriverKind::svga, driver_library, catalog));
      EXPECT_EQ(
          replace_driver(DriverKind::svga, main_library, driver_library, catalog, scenario.chosen),
          0);
      release_catalog(catalog);
      close_library(main_library);
      close_library(driver_library);
      after = sample::read_file("PTM.RES");
    }
    EXPECT_NE(::access("PTMINSTL.JNL", F_OK), 0) << "the committed edit left its journal";
    return recorder.changes;
  }

  // Writes `state`, runs the next start's recovery on it, and tells whether the target then
  // reads as `before` or `after` with no journal left.
  bool recovers(const DiskState& state, const Bytes& before, const Bytes& after) {
    put_state(state);
    TargetFile file;
    ConfigBlock block;
    load_exe_block(file, block);
    close_target(file);
    const Bytes now = sample::read_file(GetParam().chosen == save ? "PTM.EXE" : "PTM.RES");
    return (now == before || now == after) && ::access("PTMINSTL.JNL", F_OK) != 0;
  }

  test::TempDir dir{test::memory_backed_base()};
};

TEST_P(EditReplay, EveryPrefixAndEveryPowerCutRecoversToBeforeOrAfter) {
  const Scenario& scenario = GetParam();
  const Bytes before = scenario.chosen == save ? scenario.exe_file : scenario.main_library;
  Bytes after;
  const std::vector<Change> changes = run_edit(after);
  ASSERT_NE(after, before);
  ASSERT_FALSE(HasFailure());
  DiskState start;
  start.target = before;

  Tally prefixes;
  DiskState state = start;
  for (std::size_t cut = 0; cut <= changes.size(); ++cut) {
    if (cut > 0) {
      apply(state, changes[cut - 1]);
    }
    ++prefixes.states;
    if (!recovers(state, before, after)) {
      ++prefixes.broken;
      ADD_FAILURE() << "the prefix of " << cut << " changes";
    }
  }
  Tally power_cuts;
  for (std::size_t cut = 0; cut <= changes.size(); ++cut) {
    for (const DiskState& crashed : crash_states(start, changes, cut)) {
      ++power_cuts.states;
      if (!recovers(crashed, before, after) && ++power_cuts.broken <= 5) {
        ADD_FAILURE() << "a power cut after " << cut << " changes ";
      }
    }
  }
  EXPECT_EQ(prefixes.broken, 0u);
  EXPECT_EQ(power_cuts.broken, 0u);
  std::printf(
      "[ replay   ] %s: %zu changes; %zu of %zu prefixes and %zu of %zu power cuts broken\n",
      scenario.name, changes.size(), prefixes.broken, prefixes.states, power_cuts.broken,
      power_cuts.states);
}

const Scenario scenarios[] = {
    {"installed driver first", library_with_alder(0), exe, 1},
    {"installed driver in the middle", library_with_alder(1), exe, 1},
    {"installed driver last", library_with_alder(2), exe, 1},
    {"installed driver 200 KB before the end", library_with_alder(1, 200000), exe, 1},
    {"reinstall", library_with_alder(1), exe, 2},
    {"None", library_with_alder(1), exe, 0},
    {"nothing installed before",
     sample::build_library({{"TEXT", 1, Bytes(13, 'w')}, {"PDRV", 0, birch}}), exe, 1},
    {"save of PTM.EXE", library_with_alder(1), exe, save},
    {"save lengthening PTM.EXE", library_with_alder(1), exe_ending_in_block(), save},
};

std::string scenario_name(const ::testing::TestParamInfo<Scenario>& info) {
  return test::param_name(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Edits, EditReplay, ::testing::ValuesIn(scenarios), scenario_name);

} // namespace
} // namespace ptm
