// A fresh temporary directory for one test: made with mkdtemp, entered on construction, left
// (back to the directory the test started in) and removed with everything in it on destruction.
#pragma once

#include <string>

namespace ptm::test {

struct TempDir {
  TempDir();
  // Makes the directory under `base` instead (the default base when it is empty).
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The absolute path of `name` inside the directory.
  std::string file(const std::string& name) const;

  std::string path;     // empty when the directory could not be made
  std::string previous; // where the test was before
};

// The base for directories whose files are synced many times over in one test: /dev/shm, where
// a sync costs nothing, when it can be written; else the default base (an empty string).
std::string memory_backed_base();

} // namespace ptm::test
