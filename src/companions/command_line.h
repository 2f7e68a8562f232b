// The command line shared by the companion programs: `PROGRAM [GLOBAL OPTIONS] COMMAND [OPTIONS]
// [--] ARGS...` over a program's tables (program_spec.h), the help and version texts, the
// completion's requests handed on, and the delivery of what a run has to say.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "companions/program_spec.h"

namespace ptm {

// Which standard streams were closed when the process started, before they were put on
// /dev/null.
struct StartedStreams {
  bool input_closed = false;
  bool output_closed = false;
};

// The release the programs belong to, the project's version from the build.
constexpr const char* companion_version = PTM_VERSION;

// Runs `program` on `args` (the command line without the program's name): the global options,
// then the command with its options and arguments. Returns the exit status.
int run_program(const ProgramSpec& program, const std::vector<std::string>& args, Output& output,
                const StartedStreams& streams = StartedStreams{});
// Writes all of `bytes` to `fd`, going on after an interrupted write; false when the descriptor
// would not take them.
bool write_all(int fd, std::string_view bytes);
// Writes the results to standard output and the messages to standard error; returns `status`,
// or status_file_error (with a message) when standard output did not take every byte.
int deliver(const Output& output, int status);
// Returns which standard streams are closed now; asked before anything opens a file.
StartedStreams closed_standard_streams();
// The whole of a companion's main(): the installer's guard of the standard descriptors and its
// handling of a file size limit, then `program` run on the command line and what it has to say
// delivered. Returns the exit status.
int companion_main(const ProgramSpec& program, int argc, char** argv);

} // namespace ptm
