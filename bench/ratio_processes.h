// The processes library_ratios times: the installer started afresh in a directory, once to
// its main menu and once through an installation, with the times of its key reads and its peak
// memory; `cat` of files; dd rewriting a file in place with a sync, and copying it into a new
// file with a sync that is then removed.
#pragma once

#include <string>
#include <vector>

namespace ptm::bench {

// Returns the monotonic clock in seconds.
double now();

// Runs the installer in `dir` on the headless terminal, as the child that run_installer_child
// starts: for a start-up it leaves at once, for an installation it installs the first Super VGA
// driver. Prints its peak memory, then the times of its key reads, one a line; returns the exit
// status of the child.
int run_child(const char* dir, bool install);

// What one child process gave: when it was started, its key read times, and its peak memory in
// KiB.
struct ChildRun {
  double started = 0;
  std::vector<double> keys;
  long peak_kib = 0;
};

// Runs this program as a child in `dir` (see run_child); false when the child failed.
bool run_installer_child(const std::string& dir, bool install, ChildRun& run);
// Runs `cat` of `files` into /dev/null; returns its time, or -1.
double time_cat(const std::vector<std::string>& files);
// Rewrites `file` onto itself in place with dd and syncs it, the least a program that rewrites
// a file in place and makes it durable must do; returns its time, or -1.
double time_rewrite(const std::string& file);
// Copies `file` with dd into a new file beside it, synced, and removes the copy, the least a
// journal of the whole file costs; returns its time, or -1.
double time_copy_and_removal(const std::string& file);

} // namespace ptm::bench
