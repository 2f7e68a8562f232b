// The installer's fixed upper-case file names on a file system that tells case apart.
#pragma once

#include <string>

namespace ptm {

// Returns the name to open for `name` in the current directory: `name` itself when such a file
// exists, else the one entry whose name equals it ignoring case; with none or several, `name`.
std::string resolve_file_name(const char* name);
// Returns the file to open for a name a user gave: a bare name is looked up as the installer
// looks up its own, by its upper-case form first (resolve_file_name of it); a name with a
// directory is taken as given.
std::string resolve_given_name(const std::string& name);

} // namespace ptm
