// A directory's entries read with lstat and, for regular files, their bytes hashed into a line.
#include "support/directory_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace ptm::test {
namespace {

// Returns a hash of the bytes of the regular file `path` (FNV-1a, 64 bits), and its size read.
std::string content_hash(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return "unreadable";
  }
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  std::uint64_t total = 0;
  char buffer[65536];
  for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    for (ssize_t i = 0; i < n; ++i) {
      hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 0x100000001b3ULL;
    }
    total += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  std::ostringstream text;
  text << std::hex << hash << std::dec << "/" << total;
  return text.str();
}

// Splits `text` into its lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

} // namespace

std::string directory_snapshot(const std::string& directory) {
  std::vector<std::string> lines;
  if (DIR* listing = ::opendir(directory.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      const std::string path = directory + "/" + name;
      struct stat info {};
      std::ostringstream line;
      line << name;
      if (::lstat(path.c_str(), &info) != 0) {
        line << " gone";
      } else {
        line << " mode " << std::oct << info.st_mode << std::dec << " links " << info.st_nlink
             << " size " << info.st_size << " mtime " << info.st_mtim.tv_sec << "."
             << info.st_mtim.tv_nsec << " ctime " << info.st_ctim.tv_sec << "."
             << info.st_ctim.tv_nsec;
        if (S_ISREG(info.st_mode)) {
          line << " bytes " << content_hash(path);
        }
      }
      lines.push_back(line.str());
    }
    ::closedir(listing);
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

std::string snapshot_difference(const std::string& before, const std::string& after) {
  const std::vector<std::string> old_lines = lines_of(before);
  const std::vector<std::string> new_lines = lines_of(after);
  std::string text;
  for (const std::string& line : old_lines) {
    if (std::find(new_lines.begin(), new_lines.end(), line) == new_lines.end()) {
      text += "- " + line + "\n";
    }
  }
  for (const std::string& line : new_lines) {
    if (std::find(old_lines.begin(), old_lines.end(), line) == old_lines.end()) {
      text += "+ " + line + "\n";
    }
  }
  return text;
}

} // namespace ptm::test
