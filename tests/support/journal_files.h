// Helpers of the journal tests: edits a test makes under a journal (the bytes it writes, told to
// the journal as what the edit leaves), journals of the earlier layout made by hand, and a
// snapshot of every file in a directory (bytes, size, times, links) to tell what a run changed.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "reslib/journal.h"
#include "support/library_files.h"

namespace ptm::test {

// An edit a test makes: the bytes it writes, each at its offset.
struct TestEdit {
  std::vector<std::pair<std::uint32_t, Bytes>> writes;
};
// Returns what `edit` leaves, for begin_journal; `edit` must outlive the journal's beginning.
EditResult result_of(const TestEdit& edit);
// Makes the writes of `edit` through `target`.
void make_writes(FileHandle target, const TestEdit& edit);
// Returns `file` with the writes of `edit` applied, grown as far as they reach.
Bytes edited(Bytes file, const TestEdit& edit);

// A range of a journal of the earlier layout and its saved bytes.
struct SavedBytes {
  std::uint32_t offset = 0;
  Bytes bytes;
};
// Returns a journal of the earlier layout ("PTMJOUR1") for the file `name` of `length` bytes
// holding `ranges`, with its checksum.
Bytes v1_journal(const std::string& name, std::uint32_t length,
                 const std::vector<SavedBytes>& ranges);

// What one directory entry is at a moment.
struct EntryState {
  mode_t mode = 0;
  nlink_t links = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  Bytes bytes;      // of a regular file of up to 16 MiB
  std::string link; // of a symbolic link
  bool operator==(const EntryState&) const = default;
};
// Every entry of the directories and files `paths` (a directory's entries, one level deep,
// by their paths), without following links.
using Snapshot = std::map<std::string, EntryState>;
Snapshot snapshot(const std::vector<std::string>& paths);
// Returns the names of the entries that differ between `a` and `b`, or are in one only.
std::vector<std::string> changed_entries(const Snapshot& a, const Snapshot& b);

} // namespace ptm::test
