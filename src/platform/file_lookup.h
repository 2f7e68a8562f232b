// The installer's fixed upper-case file names on a file system that tells case apart, and the
// names a user gives the companions, looked up by the same rules; the matches of an ambiguous
// name kept, so a message can name them.
#pragma once

#include <string>

#include "platform/file_causes.h"

namespace ptm {

// What a lookup found: the name to open, and `problem` (its cause `several`, naming the matches)
// when the name matches more than one file apart from case.
struct FileLookup {
  std::string path;
  FileProblem problem;
};

// Looks `name` up in `directory`: `directory`/`name` itself when such a file exists, else the
// one entry whose name equals it ignoring the case of ASCII letters; with none, `name` in
// `directory` (opening it then tells it is missing); with several, that and the problem naming
// them. The current directory (".") gives bare names.
FileLookup look_up_in(const std::string& directory, const char* name);
// Looks `name` up in the current directory as look_up_in does.
FileLookup look_up_file(const char* name);
// Looks up a name a user gave: one with a directory as given; a bare name by its upper-case
// form first, as the installer looks up its own, then as given, then as the one entry equal to
// it ignoring case (several: `name`, and the problem naming them).
FileLookup look_up_given_file(const std::string& name);
// Returns the name to open for `name`, as look_up_file finds it (several matches count as none).
std::string resolve_file_name(const char* name);
// Looks `name` up in `directory` as look_up_in does; true with the path of the file found in
// `path`, false when there is none, or several that match apart from case.
bool find_file_in(const std::string& directory, const char* name, std::string& path);
// Returns the file to open for a name a user gave, as look_up_given_file finds it.
std::string resolve_given_name(const std::string& name);
// Returns the directory part of `path` ("." for a bare name, "/" for one right under the root).
std::string directory_of(const std::string& path);
// Returns the name part of `path`, behind its last '/'.
std::string name_of(const std::string& path);

} // namespace ptm
