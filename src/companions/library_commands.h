// ptmres's commands on the entries of a library: list, check and extract.
#pragma once

#include <string>

#include "companions/command_line.h"
#include "reslib/resource_library.h"

namespace ptm {

// ptmres list FILE [--json]: every entry in walk order, with the driver's name where the
// catalog would accept it.
int run_list(const Invocation& invocation, Output& output);
// ptmres check FILE [--json]: everything the installer would pass over or trip on, one finding
// a line (or an object of a JSON array).
int run_check(const Invocation& invocation, Output& output);
// ptmres extract FILE TYPE ID OUT: the data of the first entry TYPE/ID into a new file.
int run_extract(const Invocation& invocation, Output& output);
// Finds what is wrong with extract's TYPE and ID before any file is opened.
int check_extract(const Invocation& invocation, Output& output);

// Returns the damage check finds first in `library` (an entry that runs past the end of the
// file, or where the walk breaks off), in check's words; empty when there is none. Moves the
// position.
std::string library_damage(LibraryHandle library);

} // namespace ptm
