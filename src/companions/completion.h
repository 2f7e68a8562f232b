// The candidates of the companions' shell completion, computed from the programs' own tables so
// that the completion script keeps no list of its own: `PROGRAM --complete WHAT [ARG]` prints
// them one a line. What can be asked: commands, global-options (as the help lists them, "-C
// DIR"), options COMMAND, and for ptmcfg also settings, words NAME (the values a setting shows
// on the screen, for a setting that takes no typed value) and kinds (of driver).
#pragma once

#include <string>
#include <vector>

#include "companions/command_line.h"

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

} // namespace ptm
