// The translations installed with the programs: one PTMINSTL.RES per language, in a directory
// of its name below the programs' data directory, which is found from where the running program
// itself is, so that an installation under any prefix finds its own.
#pragma once

#include <string>
#include <vector>

namespace ptm {

// The languages in a data directory, by name, and where they are.
struct Languages {
  std::string directory;          // holds LANG/PTMINSTL.RES; empty when it cannot be told
  std::vector<std::string> names; // the languages found there, sorted
};

// Returns the data directory of the running program: its own directory (as /proc/self/exe
// names it) with the path the build gave from the programs to the data behind it; empty when
// the program cannot tell where it is.
std::string installed_data_directory();
// Returns the languages in `directory`: every entry of it whose name is a language's (letters,
// digits, '_', '@' and '-') holding a regular file PTMINSTL.RES, sorted.
Languages languages_in(const std::string& directory);
// Returns the languages installed with the running program.
Languages installed_languages();
// Returns the PTMINSTL.RES of language `name` in `languages`.
std::string language_library(const Languages& languages, const std::string& name);
// Tells whether `languages` holds the language `name`.
bool has_language(const Languages& languages, const std::string& name);

} // namespace ptm
