// The installed languages, looked up in the data directory found from the program's own path.
#include "companions/languages.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_lookup.h"
#include "texts/text_overrides.h"

namespace ptm {
namespace {

// Tells whether `name` may be a language's: a locale's name, as po/LINGUAS lists them.
bool language_name(const std::string& name) {
  if (name.empty() || name[0] == '.') {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '@' || c == '-';
  });
}

// Tells whether `path` is a regular file (links followed).
bool regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::string installed_data_directory() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
    return {};
  }
  path.resize(static_cast<std::size_t>(length));
  return directory_of(path) + "/" + PTM_DATA_FROM_PROGRAMS;
}

Languages languages_in(const std::string& directory) {
  Languages languages{directory, {}};
  DIR* listing = directory.empty() ? nullptr : ::opendir(directory.c_str());
  if (listing == nullptr) {
    return languages;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (language_name(name) && regular_file(directory + "/" + name + "/" + text_library_name)) {
      languages.names.push_back(name);
    }
  }
  ::closedir(listing);
  std::sort(languages.names.begin(), languages.names.end());
  return languages;
}

Languages installed_languages() {
  return languages_in(installed_data_directory());
}

std::string language_library(const Languages& languages, const std::string& name) {
  return languages.directory + "/" + name + "/" + text_library_name;
}

bool has_language(const Languages& languages, const std::string& name) {
  return std::find(languages.names.begin(), languages.names.end(), name) != languages.names.end();
}

} // namespace ptm
