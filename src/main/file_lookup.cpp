// Exact name first, then a single case-insensitive match in the current directory.
#include "main/file_lookup.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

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
    if (::strcasecmp(entry->d_name, name) == 0) {
      match = entry->d_name;
      ++matches;
    }
  }
  ::closedir(dir);
  return matches == 1 ? match : std::string(name);
}

} // namespace ptm
