// The hostile journals of the journal tests, shared by the engine's table and the programs' one:
// journals nobody's edit left, or one left for another file (planted, lying in one field,
// foreign, stale, huge, links and special files under the journal's name, the earlier layout,
// another user's), each with how its directories and journal are made and what must come of it.
// They are made around an installation of the caller's choosing (its PTM.RES and PTM.EXE, and
// any files beside them), in three directories of one case: the installation, one a link may
// point into, and a second installation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "reslib/journal.h"
#include "support/journal_files.h"

namespace ptm::test {

// The ordinary user the kinds give files to, and that runs as another user run as.
constexpr std::uint32_t ordinary_user = 65534;

// The installation the kinds are made in, and the edits their journals hold.
struct HostileFiles {
  Bytes library;                                     // PTM.RES before any edit
  Bytes exe;                                         // PTM.EXE before any edit
  std::vector<std::pair<std::string, Bytes>> beside; // more files of the installation, by name
  TestEdit edit_a;                       // an installation's kind of edit of the library
  TestEdit edit_b;                       // another one, made through a hard link
  TestEdit save;                         // a save of the configuration block
  std::vector<ByteRange> library_ranges; // what an edit of the library saves
  std::vector<ByteRange> block_range;    // what a save saves
  std::size_t piece_count = 0;           // of a journal of the library
  std::size_t library_body = 0;          // where such a journal's saved bytes begin
};
// Returns the installation of `library` and `exe`, with `beside` next to them, and its edits:
// a new count, the tail from 200 rewritten, the file grown past its end; the block rewritten.
HostileFiles hostile_files(const Bytes& library, const Bytes& exe,
                           std::vector<std::pair<std::string, Bytes>> beside = {});

// One case's directories, and the rollback its kind allows.
struct HostileCase {
  const HostileFiles* files = nullptr;
  std::string base, inst, outside, other;
  std::string expected_name; // the file a rollback the rules allow puts back
  Bytes expected_target;     // its bytes then; empty when none is allowed

  // Makes fresh directories under the new directory `at` for `with`: the installation (PTM.RES,
  // PTM.EXE and the files beside them), one a link may point into, and a second installation.
  void fresh(const HostileFiles& with, const std::string& at);
  // Returns the length of PTM.RES before any edit.
  std::uint32_t library_length() const;
  // Leaves in `d` what a crash in the middle of `edit` of its PTM.RES leaves.
  void crash_library(const std::string& d, const TestEdit& edit) const;
  // Leaves in `d` what a crash in the middle of a save of its PTM.EXE leaves.
  void crash_exe(const std::string& d) const;
  // Commits an edit `edit` of the PTM.RES of `d`, through the journal there.
  void edit_library(const std::string& d, const TestEdit& edit) const;
  // Returns the path of the installation's journal.
  std::string journal_path() const;
  // Returns the bytes of the installation's journal.
  Bytes journal_bytes() const;
  // Writes `bytes` as the installation's journal.
  void put_journal(const Bytes& bytes) const;
  // Changes the field of `size` bytes at `at` of the journal to `value` and seals it again.
  void lie(std::size_t at, std::uint64_t value, int size) const;
  // Notes that a rollback may put `name` back as `bytes`.
  void allow(const char* name, const Bytes& bytes);
};

// One hostile state: how it is made and what must come of it.
struct HostileKind {
  const char* what;
  std::function<void(HostileCase&)> make;
  JournalStatus status;
  JournalRefusal refusal;
  RecoveryOutcome outcome;
  unsigned most_system_calls = 0; // of the examination, when it must not read the journal through
  bool needs_root = false;        // made by giving files to another user
};

// Returns the kinds examined and recovered as the tests' user (root, where files are given to
// another user): what edits leave, each field lying, links and special files, foreign and stale,
// huge, the earlier layout, another user's.
const std::vector<HostileKind>& hostile_kinds();
// Returns the kinds examined and recovered as ordinary_user, made by root in an installation
// anyone may write: root's journal or its own, beside root's file or its own.
const std::vector<HostileKind>& hostile_kinds_as_user();

// Returns the paths a recovery with `outcome` of the journal at `found` may change in case `t`:
// the installation's directory and the journal (deleted), and the file a rollback puts back.
std::set<std::string> allowed_changes(const HostileCase& t, const std::string& found,
                                      RecoveryOutcome outcome);

} // namespace ptm::test
