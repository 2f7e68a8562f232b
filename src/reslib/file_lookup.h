// The installer's fixed upper-case file names on a file system that tells case apart.
#pragma once

#include <string>

namespace ptm {

// Returns the name to open for `name` in the current directory: `name` itself when such a file
// exists, else the one entry whose name equals it ignoring case; with none or several, `name`.
std::string resolve_file_name(const char* name);
// Looks `name` up in `directory` as resolve_file_name does in the current one; true with the
// path of the file found (`directory`/NAME) in `path`, false when there is none, or several
// that match apart from case.
bool find_file_in(const std::string& directory, const char* name, std::string& path);
// Returns the file to open for a name a user gave: a bare name is looked up as the installer
// looks up its own, by its upper-case form first (resolve_file_name of it); a name with a
// directory is taken as given.
std::string resolve_given_name(const std::string& name);
// Returns the directory part of `path` ("." for a bare name, "/" for one right under the root).
std::string directory_of(const std::string& path);
// Returns the name part of `path`, behind its last '/'.
std::string name_of(const std::string& path);

} // namespace ptm
