// Why a file cannot be used: one record of the cause, filled by the lookup and the opening from
// what they saw themselves, and the one wording of it ("PTM.EXE: read-only") that every program
// puts behind its own name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ptm {

enum class FileCause : std::uint8_t {
  none,        // the file can be used
  missing,     // no such file where it was looked for
  several,     // more than one file matches the name apart from case
  not_regular, // a FIFO, device, socket or directory
  read_only,   // its permission bits grant write access to nobody
  in_use,      // another process holds its lock
  too_short,   // it ends before the settings it should hold
  system,      // the system refused, for the reason in `error`
};

struct FileProblem {
  FileCause cause = FileCause::none;
  int error = 0;                    // system: the errno value
  std::uint64_t size = 0;           // too_short: the file's size in bytes
  std::string directory;            // missing: where it was looked for
  std::vector<std::string> matches; // several: the names that match, in the order to show them
};

// Returns a problem of `cause` and nothing else.
FileProblem file_problem(FileCause cause);
// Returns the problem the system's `error` (an errno value) stands for: missing for ENOENT
// (in `directory`), not_regular for EISDIR and ENXIO, else system.
FileProblem system_problem(int error, std::string_view directory);
// Returns the directory a file `path` is looked for in: the part before its last slash, or the
// current directory when it has none.
std::string directory_shown_for(std::string_view path);

// Returns `path` as the user would locate the file: absolute, the current directory in front of
// a relative one.
std::string located_path(std::string_view path);
// Returns the system's reason for a failed write (`error`, an errno value) as a failure of it is
// told: its text, with what a file size limit (EFBIG) is said besides.
std::string write_failure_text(int error);

// Returns "NAME: CAUSE" for the file called `name`, as every program words it behind its own
// name: "no such file in DIR", "two files match: ptm.exe, Ptm.Exe", "not a regular file",
// "read-only", "in use by another program (a running ...)" with the programs that edit the
// files, "1200 bytes, too short to hold the settings", or the system's text. Every name in it
// is written with its invisible characters escaped. Empty for no problem.
std::string file_problem_text(std::string_view name, const FileProblem& problem);

} // namespace ptm
