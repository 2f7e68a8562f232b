// The candidates of the shell completion: the commands and options of a program's command table,
// the options before the command from its table of them, and for ptmcfg the settings of the RUN
// TIME DEFAULTS items with the words each shows, and the kinds of driver.
#include "companions/completion.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "companions/driver_commands.h"
#include "companions/glyph_text.h"
#include "companions/settings_commands.h"
#include "model/defaults_items.h"

namespace ptm {
namespace {

// Returns the command of `program` named `name`, or nullptr.
const CommandSpec* command_named(const ProgramSpec& program, std::string_view name) {
  for (std::size_t i = 0; i < program.command_count; ++i) {
    if (name == program.commands[i].name) {
      return &program.commands[i];
    }
  }
  return nullptr;
}

// Adds `candidate` as a line to the results.
void offer(Output& output, std::string_view candidate) {
  output.out.append(candidate);
  output.out += '\n';
}

// Adds the blank-separated words of `words` to the results, one a line.
void offer_words(Output& output, std::string_view words) {
  while (!words.empty()) {
    const std::size_t blank = words.find(' ');
    if (blank != 0) {
      offer(output, words.substr(0, blank));
    }
    words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
  }
}

int offer_commands(const ProgramSpec& program, std::string_view, Output& output) {
  for (std::size_t i = 0; i < program.command_count; ++i) {
    offer(output, program.commands[i].name);
  }
  return status_ok;
}

// The options before the command are those of the program's table of them, each form with its
// argument: "-C DIR", "-w SECONDS" and "--wait=SECONDS".
int offer_global_options(const ProgramSpec& program, std::string_view, Output& output) {
  for (std::size_t i = 0; i < program.global_option_count; ++i) {
    const GlobalOption& option = program.global_options[i];
    const std::string argument = option.argument != nullptr ? option.argument : "";
    offer(output, option.name + (argument.empty() ? "" : " " + argument));
    if (option.long_name != nullptr) {
      offer(output, option.long_name + (argument.empty() ? "" : "=" + argument));
    }
  }
  return status_ok;
}

int offer_options(const ProgramSpec& program, std::string_view command_name, Output& output) {
  const CommandSpec* command = command_named(program, command_name);
  if (command == nullptr) {
    return fail(output, status_usage_error, "unknown command '" + printable(command_name) + "'");
  }
  offer_words(output, command->options);
  offer(output, "--help");
  return status_ok;
}

int offer_settings(const ProgramSpec&, std::string_view, Output& output) {
  for (int index = 0; index < defaults_item_count; ++index) {
    offer(output, setting_name(index));
  }
  return status_ok;
}

// The words a setting shows are found as the screen shows them: Enter pressed on the item, from
// the first of its listed values, until it comes back to a value it showed. A typed setting has
// none.
int offer_setting_words(const ProgramSpec&, std::string_view name, Output& output) {
  const int index = find_setting(name);
  if (index < 0) {
    return fail(output, status_usage_error, "unknown setting '" + printable(name) + "'");
  }
  const DefaultsItem& item = defaults_items[static_cast<std::size_t>(index)];
  ConfigBlock block;
  if (item.kind == ItemKind::cycle) {
    write_word(block, WordField{item.offset}, item.words->first);
  }
  ConfigBlock probe = block;
  if (!step_item(probe, index)) {
    return status_ok; // a typed setting
  }
  std::vector<std::string> shown;
  for (std::string word = setting_value(block, index);
       !word.empty() && std::find(shown.begin(), shown.end(), word) == shown.end();
       word = setting_value(block, index)) {
    shown.push_back(word);
    offer(output, glyph_text(word));
    step_item(block, index);
  }
  return status_ok;
}

int offer_kinds(const ProgramSpec&, std::string_view, Output& output) {
  for (std::size_t i = 0; driver_kind_name(i) != nullptr; ++i) {
    offer(output, driver_kind_name(i));
  }
  return status_ok;
}

// One thing the completion can ask for.
struct CandidateList {
  const char* what;
  const char* program; // the one program that has it, or nullptr for both
  bool takes_argument;
  int (*offer)(const ProgramSpec& program, std::string_view argument, Output& output);
};

constexpr CandidateList candidate_lists[] = {
    {"commands", nullptr, false, offer_commands},
    {"global-options", nullptr, false, offer_global_options},
    {"options", nullptr, true, offer_options},
    {"settings", "ptmcfg", false, offer_settings},
    {"words", "ptmcfg", true, offer_setting_words},
    {"kinds", "ptmcfg", false, offer_kinds},
};

} // namespace

bool completion_request(const std::vector<std::string>& args) {
  return !args.empty() && args[0] == completion_option;
}

int run_completion(const ProgramSpec& program, const std::vector<std::string>& args,
                   Output& output) {
  output.program = program.name;
  for (const CandidateList& list : candidate_lists) {
    const bool here = list.program == nullptr || std::string_view(list.program) == program.name;
    if (here && args.size() == (list.takes_argument ? 3U : 2U) && args[1] == list.what) {
      return list.offer(program, list.takes_argument ? std::string_view(args[2]) : "", output);
    }
  }
  return fail(output, status_usage_error,
              std::string(completion_option) + ": nothing to complete for '" +
                  (args.size() > 1 ? printable(args[1]) : std::string()) + "'");
}

} // namespace ptm
