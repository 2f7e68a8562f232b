// A fresh temporary directory for one test: made with mkdtemp, entered on construction, left
// (back to the directory the test started in) and removed with everything in it on destruction.
#pragma once

#include <string>

namespace ptm::test {

struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The absolute path of `name` inside the directory.
  std::string file(const std::string& name) const;

  std::string path;     // empty when the directory could not be made
  std::string previous; // where the test was before
};

} // namespace ptm::test
