// The command line shared by the companion programs: `PROGRAM [-C DIR] COMMAND [OPTIONS] [--]
// ARGS...` over one table of commands per program, the help and version texts, and what a run
// has to say on standard output and standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ptm {

// Exit statuses of the companions.
constexpr int status_ok = 0;
constexpr int status_file_error = 1;  // a file cannot be used or written
constexpr int status_usage_error = 2; // a usage or value error

// What a run has to say: results for standard output, messages for standard error. Both are
// delivered when the run ends.
struct Output {
  const char* program = "";
  std::string out;
  std::string err;
};

// A command's part of the command line: its options and its arguments, in order.
struct Invocation {
  std::vector<std::string> options;
  std::vector<std::string> args;
};

// One command of a program.
struct CommandSpec {
  const char* name;
  const char* synopsis; // options and arguments behind the name, as the usage shows them
  const char* summary;  // one line for the program's help
  const char* help;     // what the command does, for its own help
  const char* options;  // the options it takes, separated by blanks ("--json"), or ""
  int min_args;
  int max_args; // -1: no limit
  int (*run)(const Invocation& invocation, Output& output);
};

// A program: its name, what it is for, and its commands.
struct ProgramSpec {
  const char* name;
  const char* summary;
  const CommandSpec* commands;
  std::size_t command_count;
};

// The release the programs belong to, the project's version from the build.
constexpr const char* companion_version = PTM_VERSION;

// Runs `program` on `args` (the command line without the program's name): the global options,
// then the command with its options and arguments. Returns the exit status.
int run_program(const ProgramSpec& program, const std::vector<std::string>& args, Output& output);
// Returns whether the command was given the option `option`.
bool has_option(const Invocation& invocation, std::string_view option);

// Adds "PROGRAM: `message`" as a line to the errors of `output`; returns `status`.
int fail(Output& output, int status, std::string_view message);
// Adds "PROGRAM: warning: `message`" as a line to the errors of `output`.
void warn(Output& output, std::string_view message);

// Writes all of `bytes` to `fd`, going on after an interrupted write; false when the descriptor
// would not take them.
bool write_all(int fd, std::string_view bytes);
// Writes the results to standard output and the messages to standard error; returns `status`,
// or status_file_error (with a message) when standard output did not take every byte.
int deliver(const Output& output, int status);
// The whole of a companion's main(): the installer's guard of the standard descriptors and its
// handling of a file size limit, then `program` run on the command line and what it has to say
// delivered. Returns the exit status.
int companion_main(const ProgramSpec& program, int argc, char** argv);

} // namespace ptm
