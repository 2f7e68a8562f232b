// Exact name first, then a single case-insensitive match in the directory.
#include "reslib/file_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include "console/cp437.h"

namespace ptm {
namespace {

// Returns `directory`/`name`, or `name` alone for the current directory.
std::string joined(const std::string& directory, const std::string& name) {
  if (directory == ".") {
    return name;
  }
  return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

} // namespace

bool find_file_in(const std::string& directory, const char* name, std::string& path) {
  struct stat info {};
  if (::lstat(joined(directory, name).c_str(), &info) == 0) {
    path = joined(directory, name);
    return true;
  }
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    return false;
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
  if (matches != 1) {
    return false;
  }
  path = joined(directory, match);
  return true;
}

std::string resolve_file_name(const char* name) {
  std::string path;
  return find_file_in(".", name, path) ? path : std::string(name);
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

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace ptm
