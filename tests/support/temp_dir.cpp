// A per-test temporary directory, so tests depend neither on each other nor on where they start.
#include "support/temp_dir.h"

#include <cstdlib>
#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

namespace ptm::test {
namespace {

// Removes one file or directory met by nftw; returns 0 so the walk goes on.
int remove_one(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

// Returns the current directory, or an empty string.
std::string current_directory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// Returns the base for temporary directories: $TMPDIR when set, else /tmp.
std::string temp_base() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? std::string(base) : std::string("/tmp");
}

} // namespace

TempDir::TempDir() : TempDir(std::string()) {}

TempDir::TempDir(const std::string& base) : previous(current_directory()) {
  std::string pattern = (base.empty() ? temp_base() : base) + "/ptm-test-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr && ::chdir(pattern.c_str()) == 0) {
    path = pattern;
  }
}

TempDir::~TempDir() {
  if (!previous.empty()) {
    (void)!::chdir(previous.c_str());
  }
  if (!path.empty()) {
    ::nftw(path.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
  }
}

std::string memory_backed_base() {
  return ::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string();
}

std::string TempDir::file(const std::string& name) const {
  return path + "/" + name;
}

} // namespace ptm::test
