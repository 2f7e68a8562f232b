// Fixtures tests of several folders share: PTM.EXE opened in a temporary directory, and the
// screens run headless with the built-in texts.
#pragma once

#include <gtest/gtest.h>

#include "console/headless.h"
#include "model/target_file.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm::test {

// A temporary directory and a TargetFile for PTM.EXE in it; afterwards the file is closed and
// the stream seam disarmed.
class TargetFileFixture : public ::testing::Test {
protected:
  void TearDown() override {
    fail_stream_call_at(0, StreamFault::fail);
    close_target(file);
  }

  TempDir dir;
  TargetFile file;
};

// Screens drawn headless with the built-in texts; afterwards the headless backend is stopped and
// the built-in texts put back.
class HeadlessTextsFixture : public ::testing::Test {
protected:
  void SetUp() override { restore_default_messages(); }
  void TearDown() override {
    stop_headless();
    restore_default_messages();
  }
};

} // namespace ptm::test
