// The candidates of the companions' shell completion, computed from the programs' own tables so
// that the completion script keeps no list of its own: `PROGRAM --complete WHAT [ARG]` prints
// them one a line. Every program can be asked for commands, global-options (as the help lists
// them, "-C DIR") and options COMMAND; what else it offers is in its table of candidate lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "companions/program_spec.h"

namespace ptm {

// The option that asks a companion for candidates, as its first argument.
constexpr const char* completion_option = "--complete";

// Tells whether `args` (the command line without the program's name) ask for candidates.
bool completion_request(const std::vector<std::string>& args);
// Puts the candidates `args` ask for (--complete, WHAT, its argument) into the results, one a
// line; returns status_ok, or status_usage_error for a WHAT the program does not know or a
// command or setting it does not have.
int run_completion(const ProgramSpec& program, const std::vector<std::string>& args,
                   Output& output);
// Adds `candidate` as a line to the results, for the offers of a candidate list.
void add_candidate(Output& output, std::string_view candidate);

} // namespace ptm
