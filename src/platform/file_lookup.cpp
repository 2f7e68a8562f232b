// Exact name first, then a single case-insensitive match in the directory; the matches of an
// ambiguous name kept, in the order a listing of the directory shows them.
#include "platform/file_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/system_calls.h"

namespace ptm {
namespace {

// Returns `directory`/`name`, or `name` alone for the current directory.
std::string joined(const std::string& directory, const std::string& name) {
  if (directory == ".") {
    return name;
  }
  return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

// Tells whether a file (of any kind) is called `path`.
bool exists(const std::string& path) {
  struct stat info {};
  return system_calls.lstat(path.c_str(), &info) == 0;
}

// Tells whether `a` comes before `b` in a listing: by letter whatever its case, and where two
// names differ in the case of a letter only, the lower-case one first.
bool listed_before(const std::string& a, const std::string& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) {
      continue;
    }
    const auto upper_a = static_cast<unsigned char>(ascii_upper(a[i]));
    const auto upper_b = static_cast<unsigned char>(ascii_upper(b[i]));
    return upper_a != upper_b ? upper_a < upper_b : a[i] > b[i];
  }
  return a.size() < b.size();
}

// Returns the entries of `directory` equal to `name` ignoring the case of ASCII letters, in
// listing order.
std::vector<std::string> case_matches(const std::string& directory, const std::string& name) {
  std::vector<std::string> matches;
  DIR* dir = system_calls.opendir(directory.c_str());
  if (dir == nullptr) {
    return matches;
  }
  while (const dirent* entry = system_calls.readdir(dir)) {
    // strcasecmp would fold by the locale: in a Turkish one, I is no capital i.
    if (equal_ignoring_ascii_case(entry->d_name, name)) {
      matches.emplace_back(entry->d_name);
    }
  }
  system_calls.closedir(dir);
  std::sort(matches.begin(), matches.end(), listed_before);
  return matches;
}

// Returns the lookup of `name` in `directory` once no file of the exact names tried is there.
FileLookup by_case(const std::string& directory, const std::string& name) {
  FileLookup lookup;
  std::vector<std::string> matches = case_matches(directory, name);
  lookup.path = joined(directory, matches.size() == 1 ? matches.front() : name);
  if (matches.size() > 1) {
    lookup.problem.cause = FileCause::several;
    lookup.problem.matches = std::move(matches);
  }
  return lookup;
}

} // namespace

FileLookup look_up_in(const std::string& directory, const char* name) {
  const std::string exact = joined(directory, name);
  if (exists(exact)) {
    return {exact, {}};
  }
  return by_case(directory, name);
}

FileLookup look_up_file(const char* name) {
  return look_up_in(".", name);
}

FileLookup look_up_given_file(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    return {name, {}};
  }
  std::string upper = name;
  for (char& c : upper) {
    c = ascii_upper(c);
  }
  if (exists(upper)) {
    return {upper, {}};
  }
  if (exists(name)) {
    return {name, {}};
  }
  return by_case(".", name);
}

std::string resolve_file_name(const char* name) {
  return look_up_file(name).path;
}

bool find_file_in(const std::string& directory, const char* name, std::string& path) {
  const FileLookup lookup = look_up_in(directory, name);
  if (lookup.problem.cause != FileCause::none || !exists(lookup.path)) {
    return false;
  }
  path = lookup.path;
  return true;
}

std::string resolve_given_name(const std::string& name) {
  return look_up_given_file(name).path;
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
