// Parsing the companions' command line over a program's command table, their help texts, and
// delivering what a run has to say.
#include "companions/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "companions/completion.h"
#include "companions/glyph_text.h"
#include "console/signals.h"
#include "main/standard_descriptors.h"

namespace ptm {
namespace {

// The global options: before the command only.
constexpr const char* global_help = "  -C DIR     work as if started in DIR\n"
                                    "  --help     this help; after a command, the command's\n"
                                    "  --version  the version\n";
constexpr const char* status_help =
    "Exit status: 0 done, 1 a file cannot be used or written, 2 a usage or value error.\n";

// Returns the command of `program` named `name`, or nullptr.
const CommandSpec* find_command(const ProgramSpec& program, std::string_view name) {
  for (std::size_t i = 0; i < program.command_count; ++i) {
    if (name == program.commands[i].name) {
      return &program.commands[i];
    }
  }
  return nullptr;
}

// Tells whether `arg` is `option`, one of the blank-separated options of `options`.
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

// Returns the usage line of `command`.
std::string command_usage(const ProgramSpec& program, const CommandSpec& command) {
  std::string usage = std::string("usage: ") + program.name + " [-C DIR] " + command.name;
  if (*command.synopsis != '\0') {
    usage += std::string(" ") + command.synopsis;
  }
  return usage;
}

// Puts the help of `program` into the results; returns status_ok.
int program_help(const ProgramSpec& program, Output& output) {
  std::string& out = output.out;
  out += std::string("usage: ") + program.name + " [-C DIR] COMMAND [OPTIONS] [--] ARGS...\n\n";
  out += std::string(program.summary) + "\n\nCommands:\n";
  for (std::size_t i = 0; i < program.command_count; ++i) {
    const CommandSpec& c = program.commands[i];
    std::string left = std::string("  ") + c.name + " " + c.synopsis;
    left.resize(std::max<std::size_t>(left.size() + 2, 36), ' ');
    out += left + c.summary + "\n";
  }
  out += std::string("\nOptions before the command:\n") + global_help;
  out +=
      std::string("\n") + program.name + " COMMAND --help tells more of a command.\n" + status_help;
  return status_ok;
}

// Puts the help of `command` into the results; returns status_ok.
int command_help(const ProgramSpec& program, const CommandSpec& command, Output& output) {
  output.out += command_usage(program, command) + "\n\n" + command.help + "\n" + status_help;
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

// Parses the command's part of `args` from `at` into `invocation` and runs the command.
int run_command(const ProgramSpec& program, const CommandSpec& command,
                const std::vector<std::string>& args, std::size_t at, const std::string* directory,
                Output& output) {
  Invocation invocation;
  bool options_ended = false;
  for (std::size_t i = at; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || !looks_like_option(arg)) {
      invocation.args.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help") {
      return command_help(program, command, output);
    } else if (arg == "--version") {
      return version(program, output);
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
  if (directory != nullptr && ::chdir(directory->c_str()) != 0) {
    return fail(output, status_file_error,
                printable(*directory) + ": cannot work there: " + std::strerror(errno));
  }
  return command.run(invocation, output);
}

} // namespace

int run_program(const ProgramSpec& program, const std::vector<std::string>& args, Output& output) {
  if (completion_request(args)) {
    return run_completion(program, args, output);
  }
  output.program = program.name;
  std::string directory;
  bool has_directory = false;
  std::size_t i = 0;
  for (; i < args.size() && looks_like_option(args[i]); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      return program_help(program, output);
    }
    if (arg == "--version") {
      return version(program, output);
    }
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "-C" && i + 1 < args.size()) {
      directory = args[++i];
    } else if (arg.size() > 2 && arg.compare(0, 2, "-C") == 0) {
      directory = arg.substr(2);
    } else if (arg == "-C") {
      return usage_error(program, output, "-C needs a directory");
    } else {
      return usage_error(program, output, "unknown option '" + printable(arg) + "'");
    }
    has_directory = true;
  }
  if (i == args.size()) {
    return usage_error(program, output, "no command given");
  }
  const CommandSpec* command = find_command(program, args[i]);
  if (command == nullptr) {
    return usage_error(program, output, "unknown command '" + printable(args[i]) + "'");
  }
  return run_command(program, *command, args, i + 1, has_directory ? &directory : nullptr, output);
}

bool has_option(const Invocation& invocation, std::string_view option) {
  for (const std::string& given : invocation.options) {
    if (given == option) {
      return true;
    }
  }
  return false;
}

int fail(Output& output, int status, std::string_view message) {
  output.err += std::string(output.program) + ": ";
  output.err.append(message);
  output.err += '\n';
  return status;
}

void warn(Output& output, std::string_view message) {
  output.err += std::string(output.program) + ": warning: ";
  output.err.append(message);
  output.err += '\n';
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int deliver(const Output& output, int status) {
  const bool results_written = write_all(1, output.out);
  const int write_errno = errno;
  (void)write_all(2, output.err);
  if (!results_written) {
    const std::string message =
        std::string(output.program) + ": standard output: " + std::strerror(write_errno) + "\n";
    (void)write_all(2, message);
    return status == status_ok ? status_file_error : status;
  }
  return status;
}

int companion_main(const ProgramSpec& program, int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor would be taken by PTM.EXE.
  if (!open_missing_standard_descriptors()) {
    return status_file_error;
  }
  ignore_file_size_signal();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  Output output;
  const int status = run_program(program, args, output);
  return deliver(output, status);
}

} // namespace ptm
