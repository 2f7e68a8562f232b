// The parts every companion program shares of its tables: finding a command, and the options
// and messages of a run.
#include "companions/program_spec.h"

namespace ptm {

// Looks up commands and options by linear search and collects a run's messages in its Output.
// Names are compared exactly, case included, and a command that is not found gives nullptr. Every
// error goes through fail_on_file, which writes its line and keeps the first error for the JSON
// report. warn and note leave that record alone and add to the warnings instead.
const CommandSpec* find_command(const ProgramSpec& program, std::string_view name) {
  for (std::size_t i = 0; i < program.command_count; ++i) {
    if (name == program.commands[i].name) {
      return &program.commands[i];
    }
  }
  return nullptr;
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
  return fail_on_file(output, status, message, {}, {});
}

int fail_on_file(Output& output, int status, std::string_view message, std::string_view file,
                 std::string_view cause) {
  output.err += std::string(output.program) + ": ";
  output.err.append(message);
  output.err += '\n';
  // status_ok marks the record as still empty: a second error adds its line to err but does not
  // displace the first.
  if (output.error.status == status_ok) {
    output.error = {status, std::string(message), std::string(file), std::string(cause)};
  }
  return status;
}

void warn(Output& output, std::string_view message) {
  output.err += std::string(output.program) + ": warning: ";
  output.err.append(message);
  output.err += '\n';
  output.warnings.push_back("warning: " + std::string(message));
}

void note(Output& output, std::string_view message) {
  output.err += std::string(output.program) + ": ";
  output.err.append(message);
  output.err += '\n';
  output.warnings.emplace_back(message);
}

int status_for_cause(bool in_use) {
  return in_use ? status_in_use : status_file_error;
}

} // namespace ptm
