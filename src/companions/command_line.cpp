// Parsing the companions' command line over a program's tables of global options and commands,
// their help texts, and delivering what a run has to say.
#include "companions/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "companions/closest_name.h"
#include "companions/completion.h"
#include "companions/glyph_text.h"
#include "companions/json_text.h"
#include "model/driver_replace.h"
#include "platform/file_io.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"

namespace ptm {

namespace {

constexpr const char* status_help =
    "Exit status: 0 done, 1 a file cannot be used or written, 2 bad usage or value,\n"
    "75 a file in use by another run (try again), 4 done but its report lost.\n";
// The furthest right the summaries of the help's lists begin; a longer left part puts its
// summary on a line of its own.
constexpr std::size_t widest_summary_column = 36;
// The longest wait -w takes, in seconds: a day.
constexpr std::int64_t longest_wait_s = 86400;

// What the global options asked for.
struct GlobalChoices {
  std::vector<std::string> directories; // entered in order
  std::int64_t wait_ms = 0;
  bool wait_given = false; // -w was given: every lock of the run shares its budget
};

// Tells whether `arg` is one of the blank-separated options of `options`.
bool option_listed(const char* options, std::string_view arg) {
  std::string_view rest = options;
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == arg) {
      return true;
    }
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  return false;
}

// Tells whether `arg` looks like an option rather than an argument ("-" alone is an argument).
bool looks_like_option(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-';
}

// Returns the global options that take an argument, as the usage lines show them.
std::string global_usage(const ProgramSpec& program) {
  std::string usage;
  for (std::size_t i = 0; i < program.global_option_count; ++i) {
    const GlobalOption& g = program.global_options[i];
    if (g.argument != nullptr) {
      usage += std::string(" [") + g.name + " " + g.argument + "]";
    }
  }
  return usage;
}

// Returns the usage line of `command`.
std::string command_usage(const ProgramSpec& program, const CommandSpec& command) {
  std::string usage =
      std::string("usage: ") + program.name + global_usage(program) + " " + command.name;
  if (*command.synopsis != '\0') {
    usage += std::string(" ") + command.synopsis;
  }
  return usage;
}

// One row of a help's list: what is listed, and the summary behind it.
struct ListRow {
  std::string left;
  std::string_view summary;
};

// Returns the rows of a help's list, the summaries in one column two blanks behind the longest
// left part that leaves room for them; a longer one has its summary on the next line.
std::string list_text(const std::vector<ListRow>& rows) {
  std::size_t column = 0;
  for (const ListRow& row : rows) {
    if (row.left.size() + 2 <= widest_summary_column) {
      column = std::max(column, row.left.size() + 2);
    }
  }
  std::string out;
  for (const ListRow& row : rows) {
    std::string line = row.left;
    if (line.size() + 2 > column) {
      line += "\n";
      line.append(column, ' ');
    } else {
      line.resize(column, ' ');
    }
    out += line + std::string(row.summary) + "\n";
  }
  return out;
}

// Returns how the list of global options shows `g`.
std::string option_left(const GlobalOption& g) {
  std::string left = std::string("  ") + g.name;
  if (g.long_name != nullptr) {
    left += std::string(", ") + g.long_name;
  }
  if (g.argument != nullptr) {
    left += std::string(g.long_name != nullptr ? "=" : " ") + g.argument;
  }
  return left;
}

// Puts the help of `program` into the results; returns status_ok.
int program_help(const ProgramSpec& program, Output& output) {
  std::string& out = output.out;
  out += std::string("usage: ") + program.name + global_usage(program) +
         " COMMAND [OPTIONS] [--] ARGS...\n\n";
  out += std::string(program.summary) + "\n\nCommands:\n";
  std::vector<ListRow> commands;
  for (std::size_t i = 0; i < program.command_count; ++i) {
    const CommandSpec& c = program.commands[i];
    commands.push_back({std::string("  ") + c.name + " " + c.synopsis, c.summary});
  }
  out += list_text(commands) + "\nOptions before the command:\n";
  std::vector<ListRow> options;
  for (std::size_t i = 0; i < program.global_option_count; ++i) {
    const GlobalOption& g = program.global_options[i];
    options.push_back({option_left(g), g.help});
  }
  out += list_text(options);
  out +=
      std::string("\n") + program.name + " COMMAND --help tells more of a command.\n" + status_help;
  return status_ok;
}

// Puts the help of `command` into the results; returns status_ok.
int command_help(const ProgramSpec& program, const CommandSpec& command, Output& output) {
  output.out += command_usage(program, command) + "\n\n" + command.help + "\n" +
                (command.exit_status != nullptr ? command.exit_status : status_help);
  return status_ok;
}

// Puts the version into the results; returns status_ok.
int version(const ProgramSpec& program, Output& output) {
  output.out += std::string(program.name) + " " + companion_version + "\n";
  return status_ok;
}

// Reports a usage error with a pointer to the help; returns status_usage_error.
int usage_error(const ProgramSpec& program, Output& output, const std::string& message,
                const CommandSpec* command = nullptr) {
  fail(output, status_usage_error, message);
  const std::string hint = command != nullptr ? command_usage(program, *command)
                                              : std::string("try '") + program.name + " --help'";
  return fail(output, status_usage_error, hint);
}

// Reports that the standard stream `name` was closed when the program started; returns
// status_file_error.
int closed_stream(Output& output, const char* name) {
  return fail(output, status_file_error, std::string(name) + ": " + std::strerror(EBADF));
}

// Reads SECONDS of -w (a whole or decimal number of seconds) into `wait_ms`; false for anything
// else.
bool parse_seconds(std::string_view text, std::int64_t& wait_ms) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || whole.size() > 6 || !digits(whole) || !digits(fraction) ||
      (point != std::string_view::npos && fraction.empty())) {
    return false;
  }
  std::int64_t ms = std::stoll(std::string(whole)) * 1000;
  for (std::size_t k = 0, scale = 100; k < fraction.size() && scale > 0; ++k, scale /= 10) {
    ms += (fraction[k] - '0') * static_cast<std::int64_t>(scale);
  }
  if (ms > longest_wait_s * 1000) {
    return false;
  }
  wait_ms = ms;
  return true;
}

// Returns the global option of `program` that `arg` gives, with its argument joined to it
// ("-CDIR", "--wait=5") in `joined`; nullptr for none.
const GlobalOption* match_global(const ProgramSpec& program, const std::string& arg,
                                 std::string& joined, bool& has_joined) {
  for (std::size_t i = 0; i < program.global_option_count; ++i) {
    const GlobalOption& g = program.global_options[i];
    has_joined = false;
    if (arg == g.name || (g.long_name != nullptr && arg == g.long_name)) {
      return &g;
    }
    if (g.argument == nullptr) {
      continue;
    }
    const std::string long_prefix = g.long_name != nullptr ? std::string(g.long_name) + "=" : "";
    if (!long_prefix.empty() && arg.compare(0, long_prefix.size(), long_prefix) == 0) {
      joined = arg.substr(long_prefix.size());
      has_joined = true;
      return &g;
    }
    const std::string_view short_name = g.name;
    if (short_name.size() == 2 && arg.size() > 2 && arg.compare(0, 2, short_name) == 0) {
      joined = arg.substr(2);
      has_joined = true;
      return &g;
    }
  }
  return nullptr;
}

// Tells whether the command, as invoked, prints results on standard output.
bool prints_results(const CommandSpec& command, const Invocation& invocation) {
  if (command.printing_options == nullptr) {
    return true;
  }
  for (const std::string& option : invocation.options) {
    if (option_listed(command.printing_options, option)) {
      return true;
    }
  }
  return command.output_arg >= 0 &&
         static_cast<std::size_t>(command.output_arg) < invocation.args.size() &&
         invocation.args[static_cast<std::size_t>(command.output_arg)] == "-";
}

// Enters each of `directories` in turn; false, with the one that failed reported.
bool enter_directories(const std::vector<std::string>& directories, Output& output) {
  for (const std::string& directory : directories) {
    if (::chdir(directory.c_str()) != 0) {
      fail(output, status_file_error,
           printable(directory) + ": cannot work there: " + std::strerror(errno));
      return false;
    }
  }
  return true;
}

// Parses the command's part of `args` from `at` into `invocation`, finds what needs no file,
// enters the directories and runs the command.
int run_command(const ProgramSpec& program, const CommandSpec& command,
                const std::vector<std::string>& args, std::size_t at, const GlobalChoices& choices,
                const StartedStreams& streams, Output& output) {
  Invocation invocation;
  invocation.wait_ms = choices.wait_ms;
  // Known before any error is found, so that every error of the command is told as JSON too.
  for (std::size_t i = at; i < args.size() && args[i] != "--"; ++i) {
    output.json = output.json || (args[i] == "--json" && option_listed(command.options, args[i]));
  }
  bool options_ended = false;
  for (std::size_t i = at; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || !looks_like_option(arg)) {
      invocation.args.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == help_option.name || arg == version_option.name) {
      if (streams.output_closed) {
        return closed_stream(output, "standard output");
      }
      return arg == help_option.name ? command_help(program, command, output)
                                     : version(program, output);
    } else if (option_listed(command.options, arg)) {
      invocation.options.push_back(arg);
    } else {
      return usage_error(program, output,
                         std::string(command.name) + ": unknown option '" + printable(arg) + "'",
                         &command);
    }
  }
  const auto given = static_cast<int>(invocation.args.size());
  if (given < command.min_args || (command.max_args >= 0 && given > command.max_args)) {
    const char* what = given < command.min_args ? "too few arguments" : "too many arguments";
    return usage_error(program, output, std::string(command.name) + ": " + what, &command);
  }
  if (command.check != nullptr) {
    if (const int status = command.check(invocation, output); status != status_ok) {
      return status;
    }
  }
  if (streams.output_closed && prints_results(command, invocation)) {
    return closed_stream(output, "standard output");
  }
  if (streams.input_closed && command.input_arg >= 0 && command.input_arg < given &&
      invocation.args[static_cast<std::size_t>(command.input_arg)] == "-") {
    return closed_stream(output, "standard input");
  }
  if (!enter_directories(choices.directories, output)) {
    return status_file_error;
  }
  // One -w for the run: every lock it waits for takes its time from the same budget. A reader
  // holds a file for a moment only: an edit waits for it as the installer waits for an edit.
  share_lock_wait(choices.wait_given ? choices.wait_ms : -1, held_library_wait_ms);
  const int status = command.run(invocation, output);
  share_lock_wait(-1);
  return status;
}

// Returns the names of the commands of `program`.
std::vector<std::string_view> command_names(const ProgramSpec& program) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < program.command_count; ++i) {
    names.emplace_back(program.commands[i].name);
  }
  return names;
}

} // namespace

int run_program(const ProgramSpec& program, const std::vector<std::string>& args, Output& output,
                const StartedStreams& streams) {
  if (completion_request(args)) {
    return run_completion(program, args, output);
  }
  output.program = program.name;
  GlobalChoices choices;
  std::size_t i = 0;
  for (; i < args.size() && looks_like_option(args[i]); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    std::string value;
    bool joined = false;
    const GlobalOption* option = match_global(program, arg, value, joined);
    if (option == nullptr) {
      return usage_error(program, output, "unknown option '" + printable(arg) + "'");
    }
    if (option->kind == GlobalKind::help || option->kind == GlobalKind::version) {
      if (streams.output_closed) {
        return closed_stream(output, "standard output");
      }
      return option->kind == GlobalKind::help ? program_help(program, output)
                                              : version(program, output);
    }
    if (!joined && i + 1 == args.size()) {
      return usage_error(program, output, std::string(option->name) + " needs " + option->argument);
    }
    if (!joined) {
      value = args[++i];
    }
    if (option->kind == GlobalKind::directory) {
      choices.directories.push_back(value);
    } else if (!parse_seconds(value, choices.wait_ms)) {
      return usage_error(program, output,
                         std::string(option->name) + ": '" + printable(value) +
                             "' is no number of seconds (0 to 86400, decimals allowed)");
    } else {
      choices.wait_given = true;
    }
  }
  if (i == args.size()) {
    return usage_error(program, output, "no command given");
  }
  const CommandSpec* command = find_command(program, args[i]);
  if (command == nullptr) {
    return usage_error(program, output,
                       "unknown command '" + printable(args[i]) + "'" +
                           did_you_mean(args[i], command_names(program)));
  }
  return run_command(program, *command, args, i + 1, choices, streams, output);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = retry_interrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

// Returns the one JSON object a failed run with --json writes on standard output: its error,
// and its warnings beside it.
std::string error_object(const Output& output, int status) {
  const OutputError& e = output.error;
  const auto text_or_null = [](const std::string& text) {
    return text.empty() ? std::string("null") : json_string(text);
  };
  std::vector<JsonMember> members = {
      {"error", json_inline_object({{"status", json_number(static_cast<std::uint64_t>(status))},
                                    {"file", text_or_null(e.file)},
                                    {"message", json_string(e.message)},
                                    {"cause", text_or_null(e.cause)}})}};
  if (!output.warnings.empty()) {
    members.push_back({"warnings", warnings_array(output.warnings)});
  }
  return json_object(members);
}

} // namespace

int deliver(const Output& output, int status) {
  const bool as_error = output.json && status != status_ok && output.error.status != status_ok;
  const std::string results = as_error      ? error_object(output, status)
                              : output.json ? with_warnings(output.out, output.warnings)
                                            : output.out;
  const bool results_written = write_all(1, results);
  const int write_errno = errno;
  (void)write_all(2, output.err);
  if (!results_written) {
    const std::string message =
        std::string(output.program) + ": standard output: " + std::strerror(write_errno) + "\n";
    (void)write_all(2, message);
    if (output.changed) {
      return status_report_lost; // the change stands: only its report is lost
    }
    return status == status_ok ? status_file_error : status;
  }
  return status;
}

StartedStreams closed_standard_streams() {
  const auto closed = [](int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; };
  return {closed(0), closed(1)};
}

int companion_main(const ProgramSpec& program, int argc, char** argv) {
  // Asked first, while a closed descriptor still shows as closed.
  const StartedStreams streams = closed_standard_streams();
  // Before anything is opened: a closed standard descriptor would be taken by PTM.EXE.
  if (!open_missing_standard_descriptors()) {
    return status_file_error;
  }
  ignore_file_size_signal();
  // A reader that went away must not end a run whose change is made: its report is lost (4).
  ignore_broken_pipe_signal();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  Output output;
  int status = run_program(program, args, output, streams);
  if (streams.output_closed && !output.out.empty()) {
    // Results for a standard output that was closed go nowhere, not into /dev/null.
    output.out.clear();
    status = closed_stream(output, "standard output");
  }
  return deliver(output, status);
}

} // namespace ptm
