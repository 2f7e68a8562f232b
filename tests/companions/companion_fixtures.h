// Fixtures the companions' tests share: a directory to write resource libraries into, and one
// to build text libraries in with ptmres.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companion_run.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm::test {

// Returns `text` as bytes.
inline sample::Bytes bytes_of(const std::string& text) {
  return sample::Bytes(text.begin(), text.end());
}

// A temporary directory that libraries are written into.
class LibraryDirTest : public ::testing::Test {
protected:
  // Writes the library `name` holding `entries` (with `count` in its header when not -1).
  void library(const std::string& name, const std::vector<sample::SampleEntry>& entries,
               int count = -1) {
    ASSERT_TRUE(sample::write_file(dir.file(name), sample::build_library(entries, count)));
  }

  TempDir dir;
};

// A temporary directory that ptmres builds text libraries in; the built-in texts are put back
// after each test.
class TextBuildTest : public ::testing::Test {
protected:
  void TearDown() override { restore_default_messages(); }

  // Builds OUT from a text file holding `text`; the run.
  CompanionRun build(const std::string& text, const std::string& out = "OUT.RES") {
    EXPECT_TRUE(write_text_file(dir.file("texts.txt"), text));
    return run_ptmres({"build-texts", "texts.txt", out});
  }

  TempDir dir;
};

} // namespace ptm::test
