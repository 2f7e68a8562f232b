// The command line shared by the companion programs: `PROGRAM [GLOBAL OPTIONS] COMMAND [OPTIONS]
// [--] ARGS...` over one table of global options and one table of commands per program, the help
// and version texts, and what a run has to say on standard output and standard error.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A command's part of the command line: its options and its arguments, in order, and what the
// global options asked of it.
struct Invocation {
  std::vector<std::string> options;
  std::vector<std::string> args;
  std::int64_t wait_ms = 0; // -w: how long to wait for a lock, in milliseconds
};

// What a global option does.
enum class GlobalKind : std::uint8_t { directory, wait, help, version };

// One option given before the command.
struct GlobalOption {
  const char* name;      // "-C"
  const char* long_name; // "--wait", or nullptr
  const char* argument;  // what it takes ("DIR"), or nullptr
  const char* help;      // one line for the program's help
  GlobalKind kind;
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
  // Finds the usage and value errors that need no file, before any -C is entered; returns
  // status_ok or the status of the error reported. nullptr: there are none to find.
  int (*check)(const Invocation& invocation, Output& output) = nullptr;
  const char* exit_status = nullptr; // its own exit status line, in place of the program's
  // nullptr: it always prints results; else it prints them only given one of these options
  // (blank-separated) or "-" as argument `output_arg`.
  const char* printing_options = nullptr;
  int output_arg = -1; // the argument that names standard output with "-", or -1
  int input_arg = -1;  // the argument that names standard input with "-", or -1
};

// A program: its name, what it is for, its commands and its global options.
struct ProgramSpec {
  const char* name;
  const char* summary;
  const CommandSpec* commands;
  std::size_t command_count;
  const GlobalOption* global_options;
  std::size_t global_option_count;
};

// The global options of the companions, for the programs' tables to take from.
inline constexpr GlobalOption directory_option = {
    "-C", nullptr, "DIR", "work as if started in DIR; each next -C from there",
    GlobalKind::directory};
inline constexpr GlobalOption wait_option = {"-w", "--wait", "SECONDS",
                                             "wait up to SECONDS for the locks on PTM.EXE, PTM.RES",
                                             GlobalKind::wait};
inline constexpr GlobalOption help_option = {
    "--help", nullptr, nullptr, "this help; after a command, the command's own", GlobalKind::help};
inline constexpr GlobalOption version_option = {"--version", nullptr, nullptr, "the version",
                                                GlobalKind::version};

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
// Returns which standard streams are closed now; asked before anything opens a file.
StartedStreams closed_standard_streams();
// The whole of a companion's main(): the installer's guard of the standard descriptors and its
// handling of a file size limit, then `program` run on the command line and what it has to say
// delivered. Returns the exit status.
int companion_main(const ProgramSpec& program, int argc, char** argv);

} // namespace ptm
