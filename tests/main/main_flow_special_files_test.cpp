// Whole runs with a file under one of the five names that is no regular file: a FIFO with or
// without a writer, a directory, a device through a link, a socket. Each counts as a file that
// cannot be opened, so every run goes as it goes with that name missing, and none waits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/headless.h"
#include "sample/sample_files.h"
#include "support/child_run.h"
#include "support/installer_run.h"
#include "support/screen_text.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using sample::Bytes;

constexpr const char* file_names[] = {"PTM.EXE", "PTM.RES", "PTMDRV.RES", "PTMPDR.RES",
                                      "PTMINSTL.RES"};

// Makes the current directory a sample installation with replaced texts, every one of the five
// names a regular file; false when that failed.
bool fresh_installation(const std::string& dir) {
  for (const char* name : file_names) {
    std::remove(name); // also a FIFO, socket, link or empty directory left by the last case
  }
  return sample::make_sample_directory(dir, {true});
}

// Runs the installer in a child, F9 at the menu, and returns what the run did as text: its
// exit status, what it printed, whether it took the terminal and the screen at its first key
// read (the menu, its texts and its driver rows). A run that hangs or crashes says so.
std::string outcome_of_run() {
  std::string text;
  const bool ended = test::text_of_child(
      [] {
        restore_default_messages();
        const test::RunResult run = test::run_installer_with({key::f9}, recording());
        std::string seen = "status " + std::to_string(run.status) + "\nprinted [" + run.out +
                           "]\nterminal " + (run.screen_opened ? "taken" : "not taken") + "\n";
        for (const ScreenModel& frame : headless_stats().frames) {
          for (int row = 1; row <= screen_rows; ++row) {
            seen += test::cells_text(frame, 1, row, screen_columns) + "\n";
          }
          break; // the first screen tells what start-up found
        }
        return seen;
      },
      text, 30);
  return ended ? text : text + "(the run hung or crashed)\n";
}

TEST(SpecialFiles, EachKindUnderEachNameCountsAsAFileThatCannotBeOpened) {
  test::TempDir dir;
  for (const char* name : file_names) {
    ASSERT_TRUE(fresh_installation(dir.path));
    ASSERT_EQ(std::remove(name), 0);
    const std::string missing = outcome_of_run();
    for (test::SpecialKind kind : test::special_kinds) {
      SCOPED_TRACE(std::string(name) + " as " + test::special_kind_name(kind));
      ASSERT_TRUE(fresh_installation(dir.path));
      const Bytes content = sample::read_file(name); // what a writer to the FIFO offers
      ASSERT_EQ(std::remove(name), 0);
      test::SpecialFile made;
      ASSERT_TRUE(test::make_special_file(kind, dir.file(name), content, made));
      EXPECT_EQ(outcome_of_run(), missing);
      test::close_special_file(made);
    }
  }
}

} // namespace
} // namespace ptm
