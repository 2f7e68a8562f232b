// Exact name first, then a single case-insensitive match in the current directory.
#include "main/file_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

namespace ptm {
namespace {

// Returns `c` with a to z turned into A to Z; every other byte stays.
char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Tells whether the two names are equal but for the case of the ASCII letters. The locale
// plays no part: under a Turkish one the C library's folding turns I into a dotless i.
bool same_name_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (ascii_upper(*a) != ascii_upper(*b)) {
      return false;
    }
  }
  return *a == *b;
}

} // namespace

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
    if (same_name_ignoring_case(entry->d_name, name)) {
      match = entry->d_name;
      ++matches;
    }
  }
  ::closedir(dir);
  return matches == 1 ? match : std::string(name);
}

} // namespace ptm
