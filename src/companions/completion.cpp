// The candidates of the shell completion: the commands and options of a program's command table,
// the options before the command from its table of them, and whatever its candidate lists offer.
#include "companions/completion.h"

#include <cstddef>
#include <iterator>
#include <string_view>

#include "companions/glyph_text.h"

namespace ptm {
namespace {

// Adds the blank-separated words of `words` to the results, one a line.
void offer_words(Output& output, std::string_view words) {
  while (!words.empty()) {
    const std::size_t blank = words.find(' ');
    if (blank != 0) {
      add_candidate(output, words.substr(0, blank));
    }
    words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
  }
}

int offer_commands(const ProgramSpec& program, std::string_view, Output& output) {
  for (std::size_t i = 0; i < program.command_count; ++i) {
    add_candidate(output, program.commands[i].name);
  }
  return status_ok;
}

// The options before the command are those of the program's table of them, each form with its
// argument: "-C DIR", "-w SECONDS" and "--wait=SECONDS".
int offer_global_options(const ProgramSpec& program, std::string_view, Output& output) {
  for (std::size_t i = 0; i < program.global_option_count; ++i) {
    const GlobalOption& option = program.global_options[i];
    const std::string argument = option.argument != nullptr ? option.argument : "";
    add_candidate(output, option.name + (argument.empty() ? "" : " " + argument));
    if (option.long_name != nullptr) {
      add_candidate(output, option.long_name + (argument.empty() ? "" : "=" + argument));
    }
  }
  return status_ok;
}

int offer_options(const ProgramSpec& program, std::string_view command_name, Output& output) {
  const CommandSpec* command = find_command(program, command_name);
  if (command == nullptr) {
    return fail(output, status_usage_error, "unknown command '" + printable(command_name) + "'");
  }
  offer_words(output, command->options);
  add_candidate(output, "--help");
  return status_ok;
}

// What every program's completion offers.
constexpr CandidateList shared_lists[] = {
    {"commands", false, offer_commands},
    {"global-options", false, offer_global_options},
    {"options", true, offer_options},
};

// Returns the list of `lists[0, count)` that `args` ask for, or nullptr.
const CandidateList* asked_list(const CandidateList* lists, std::size_t count,
                                const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < count; ++i) {
    if (args.size() == (lists[i].takes_argument ? 3U : 2U) && args[1] == lists[i].what) {
      return &lists[i];
    }
  }
  return nullptr;
}

} // namespace

bool completion_request(const std::vector<std::string>& args) {
  return !args.empty() && args[0] == completion_option;
}

int run_completion(const ProgramSpec& program, const std::vector<std::string>& args,
                   Output& output) {
  output.program = program.name;
  const CandidateList* list = asked_list(shared_lists, std::size(shared_lists), args);
  if (list == nullptr) {
    list = asked_list(program.candidate_lists, program.candidate_list_count, args);
  }
  if (list != nullptr) {
    return list->offer(program, list->takes_argument ? std::string_view(args[2]) : "", output);
  }
  return fail(output, status_usage_error,
              std::string(completion_option) + ": nothing to complete for '" +
                  (args.size() > 1 ? printable(args[1]) : std::string()) + "'");
}

void add_candidate(Output& output, std::string_view candidate) {
  output.out.append(candidate);
  output.out += '\n';
}

} // namespace ptm
