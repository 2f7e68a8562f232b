// ptmcfg's command on an installation's language: which of the installed translations its
// PTMINSTL.RES is, and putting one in its place or taking it away.
#pragma once

#include <string_view>

#include "companions/command_line.h"
#include "companions/languages.h"
#include "companions/program_spec.h"

namespace ptm {

// What `ptmcfg language` says an installation without a PTMINSTL.RES, or with one that is no
// installed language byte for byte, speaks.
inline constexpr const char* built_in_language = "built-in";
inline constexpr const char* own_texts_language = "own texts";
// The argument that takes an installation's PTMINSTL.RES away.
inline constexpr const char* no_language = "none";

// ptmcfg language: an unknown language as its argument is a usage error.
int check_language(const Invocation& invocation, Output& output);
// ptmcfg language [--json] [--force] [LANG|none]: shows the language of the installation, or
// installs the PTMINSTL.RES of LANG in it (none: removes it); returns the exit status.
int run_language(const Invocation& invocation, Output& output);
// check_language with the languages of `languages` in place of the installed ones.
int check_language_of(const Languages& languages, const Invocation& invocation, Output& output);
// run_language with the languages of `languages` in place of the installed ones.
int run_language_of(const Languages& languages, const Invocation& invocation, Output& output);
// Offers the installed languages and none, one a line, for the shell completion.
int offer_languages(const ProgramSpec& program, std::string_view argument, Output& output);

} // namespace ptm
