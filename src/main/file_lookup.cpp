// Exact name first, then a single case-insensitive match in the current directory.
#include "main/file_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include "console/cp437.h"

namespace ptm {

std::string resolve_file_name(const char* name) {
  struct stat info {};
  if (::lstat(name, &info) == 0) {
    return name;
  }
  DIR* dir = ::opendir(".");
  if (dir == nullptr) {
    return name;
  }
  std::string match;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir)) {
    // strcasecmp would fold by the locale: in a Turkish one, I is no capital i.
    if (equal_ignoring_ascii_case(entry->d_name, name)) {
      match = entry->d_name;
      ++matches;
    }
  }
  ::closedir(dir);
  return matches == 1 ? match : std::string(name);
}

std::string resolve_given_name(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    return name;
  }
  std::string upper = name;
  for (char& c : upper) {
    c = ascii_upper(c);
  }
  return resolve_file_name(upper.c_str());
}

} // namespace ptm
