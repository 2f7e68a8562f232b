// The headless backend itself: the answers once the script has run dry, what it counts, and the
// copies of the screen it keeps at every key read when a test asks for them.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/headless.h"
#include "support/screen_text.h"

namespace ptm {
namespace {

class HeadlessTest : public ::testing::Test {
protected:
  void TearDown() override { stop_headless(); }
};

TEST_F(HeadlessTest, ScriptThenEnterAndF9ByTurnsAndNoFrames) {
  start_headless({'a'});
  EXPECT_EQ(read_key(), 'a');
  EXPECT_FALSE(headless_stats().ran_dry);
  EXPECT_EQ(read_key(), key::enter);
  EXPECT_EQ(read_key(), key::f9);
  EXPECT_EQ(read_key(), key::enter);
  EXPECT_TRUE(headless_stats().ran_dry);
  present_screen();
  beep();
  EXPECT_EQ(headless_stats().presents, 5);
  EXPECT_EQ(headless_stats().bells, 1);
  EXPECT_TRUE(headless_stats().frames.empty());
}

TEST_F(HeadlessTest, RecordingKeepsTheScreenAsItWasAtEachKeyRead) {
  std::vector<std::string> seen_by_callback;
  start_headless({'a', 'b'}, recording([&] {
                   // The copy is kept before the callback runs.
                   seen_by_callback.push_back(
                       test::cells_text(headless_stats().frames.back(), 1, 1, 3));
                 }));
  console_write("one");
  EXPECT_EQ(read_key(), 'a');
  go_to(1, 1);
  console_write("two");
  present_screen(); // a present without a key read keeps nothing
  EXPECT_EQ(read_key(), 'b');
  go_to(1, 1);
  console_write("six");
  const std::vector<ScreenModel>& frames = headless_stats().frames;
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(test::cells_text(frames[0], 1, 1, 3), "one");
  EXPECT_EQ(frames[0].column, 3);
  EXPECT_EQ(test::cells_text(frames[1], 1, 1, 3), "two");
  EXPECT_EQ(test::cells_text(1, 1, 3), "six");
  EXPECT_EQ(seen_by_callback, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(headless_stats().presents, 3);
}

TEST_F(HeadlessTest, NextStartForgetsTheFramesAndTheCallback) {
  int calls = 0;
  start_headless({}, recording([&] { ++calls; }));
  read_key();
  stop_headless();
  start_headless({});
  read_key();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(headless_stats().frames.empty());
}

} // namespace
} // namespace ptm
