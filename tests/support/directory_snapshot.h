// What a directory holds, file by file, to tell that a run wrote nothing: every name with its
// kind, size, bytes, modification and change times and link count.
#pragma once

#include <string>

namespace ptm::test {

// Returns a description of every entry of `directory` (sorted by name): its name, mode, links,
// size, modification and change times to the nanosecond and, for a regular file, its bytes.
// Two snapshots are equal only when nothing in the directory was created, deleted, written,
// truncated, renamed or had its inode changed in between.
std::string directory_snapshot(const std::string& directory);
// Returns the lines of `before` and `after` that differ, for a failure message.
std::string snapshot_difference(const std::string& before, const std::string& after);

} // namespace ptm::test
