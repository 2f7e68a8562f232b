// ptmcfg's commands on the run-time defaults: show, get and set, by the rules of the RUN TIME
// DEFAULTS screen with the built-in texts.
#pragma once

#include <string>
#include <string_view>

#include "companions/command_line.h"
#include "config/config_block.h"

namespace ptm {

// Returns the index (0 to 20, screen order) of the setting called `name` (the case of ASCII
// letters aside), or -1.
int find_setting(std::string_view name);
// Returns the name of setting `index` (0 to 20).
const char* setting_name(int index);
// Returns the value of setting `index` as ptmcfg shows it, in code page 437: what the screen
// shows for the item without the padding of its word or the blank before its number or text.
std::string setting_value(const ConfigBlock& block, int index);
// Applies `value` (UTF-8) to setting `index` of `block` as the screen's keys would; a value equal
// to what show prints for it now leaves it as it is. False, with `block` unchanged and the reason
// in `error`, for a value the screen cannot reach or would cut, drop or refuse.
bool apply_setting(ConfigBlock& block, int index, std::string_view value, std::string& error);

// ptmcfg show [--json]: every setting as NAME=VALUE, in screen order; with --json the whole
// state, settings, drivers and journal, as one object.
int run_show(const Invocation& invocation, Output& output);
// ptmcfg get [--json] NAME: the value alone, or with --json its object.
int run_get(const Invocation& invocation, Output& output);
// Finds what is wrong with get's NAME before any file is opened; returns the exit status.
int check_get(const Invocation& invocation, Output& output);
// ptmcfg set [-n] [--json] NAME=VALUE...: the named settings changed and the block written once,
// and only when a byte changes; with -n or --json, what changes said.
int run_set(const Invocation& invocation, Output& output);
// Finds what is wrong with set's names before any file is opened; returns the exit status.
int check_set(const Invocation& invocation, Output& output);

// The completion's settings: the names of the settings, in screen order.
int offer_settings(const ProgramSpec& program, std::string_view argument, Output& output);
// The completion's words NAME: the values setting NAME shows on the screen, in the order Enter
// steps through them; none for a typed setting.
int offer_setting_words(const ProgramSpec& program, std::string_view name, Output& output);

} // namespace ptm
