// Runs of a built program as a separate process: its arguments, the directory it starts in,
// and what it printed on standard output and standard error.
#pragma once

#include <string>
#include <vector>

#include "support/child_run.h"

namespace ptm::test {

// What one run of a program did.
struct ProgramResult {
  int status = -1; // the exit status; -1 when it could not be started or did not exit
  std::string out; // the bytes of its standard output
  std::string err; // the bytes of its standard error
};

// Runs `program` with `args` in `directory` as `user`, standard input on /dev/null and no
// controlling terminal, and waits for it; returns what it did.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& directory, ChildUser user = ChildUser::same);

} // namespace ptm::test
