// What a companion program is made of, for the generic command line and completion to work
// over and the concrete commands to fill: its tables of commands, global options and completion
// candidates, the Invocation a command is run with and the Output it fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ptm {

// Exit statuses of the companions, the same for every command. Only status_ok and
// status_report_lost follow a change.
constexpr int status_ok = 0;
constexpr int status_file_error = 1;  // a file cannot be used or written; nothing changed
constexpr int status_usage_error = 2; // a usage or value error; nothing changed
constexpr int status_report_lost = 4; // the change was made, but standard output lost its report
constexpr int status_in_use = 75;     // another run holds a file still; nothing changed: retry

// The first error a run reported, for the JSON object a failure writes with --json.
struct OutputError {
  int status = status_ok; // status_ok: none was reported
  std::string message;    // the error's line on standard error, without the program's name
  std::string file;       // the file, as the user would locate it; empty when none is named
  std::string cause;      // the system's reason, or the words of why the file cannot be used
};

// What a run has to say: results for standard output, messages for standard error. Both are
// delivered when the run ends.
struct Output {
  const char* program = "";
  std::string out;
  std::string err;
  bool json = false;    // the command was given --json: a failure writes its error as JSON
  bool changed = false; // a file was changed: a report that is lost is status_report_lost
  OutputError error;
  std::vector<std::string> warnings; // the warnings and journal notes, as on standard error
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

struct ProgramSpec;

// One more thing a program's shell completion offers, beyond its commands and options: `PROGRAM
// --complete WHAT [ARGUMENT]` puts the candidates into the results, one a line, and returns
// status_ok, or the status of the error reported for an argument it does not know.
struct CandidateList {
  const char* what;
  bool takes_argument;
  int (*offer)(const ProgramSpec& program, std::string_view argument, Output& output);
};

// A program: its name, what it is for, its commands, its global options and what else its
// completion offers.
struct ProgramSpec {
  const char* name;
  const char* summary;
  const CommandSpec* commands;
  std::size_t command_count;
  const GlobalOption* global_options;
  std::size_t global_option_count;
  const CandidateList* candidate_lists = nullptr;
  std::size_t candidate_list_count = 0;
};

// The global options of the companions, for the programs' tables to take from.
inline constexpr GlobalOption directory_option = {
    .name = "-C",
    .long_name = nullptr,
    .argument = "DIR",
    .help = "work as if started in DIR; each next -C from there",
    .kind = GlobalKind::directory};
inline constexpr GlobalOption wait_option = {
    .name = "-w",
    .long_name = "--wait",
    .argument = "SECONDS",
    .help = "wait up to SECONDS for the locks on PTM.EXE, PTM.RES",
    .kind = GlobalKind::wait};
inline constexpr GlobalOption help_option = {.name = "--help",
                                             .long_name = nullptr,
                                             .argument = nullptr,
                                             .help =
                                                 "this help; after a command, the command's own",
                                             .kind = GlobalKind::help};
inline constexpr GlobalOption version_option = {.name = "--version",
                                                .long_name = nullptr,
                                                .argument = nullptr,
                                                .help = "the version",
                                                .kind = GlobalKind::version};

// Returns whether the command was given the option `option`.
bool has_option(const Invocation& invocation, std::string_view option);

// Adds "PROGRAM: `message`" as a line to the errors of `output`, the first one kept as the
// run's error; returns `status`.
int fail(Output& output, int status, std::string_view message);
// As fail, naming the file the error is of (`file`, as the user would locate it) and its cause
// (empty: none to tell) in the run's error.
int fail_on_file(Output& output, int status, std::string_view message, std::string_view file,
                 std::string_view cause);
// Adds "PROGRAM: warning: `message`" as a line to the errors of `output`, and the line to its
// warnings.
void warn(Output& output, std::string_view message);
// Adds "PROGRAM: `message`" as a line to the errors of `output`, a note of what was done (a
// journal rolled back), and the line to its warnings.
void note(Output& output, std::string_view message);
// Returns the exit status of an error whose cause is `in_use`: status_in_use, else
// status_file_error.
int status_for_cause(bool in_use);
// Returns the command of `program` named `name`, or nullptr.
const CommandSpec* find_command(const ProgramSpec& program, std::string_view name);

} // namespace ptm
