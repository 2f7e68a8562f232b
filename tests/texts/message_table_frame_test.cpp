// The screen frame and the main menu on the headless screen.
#include <gtest/gtest.h>

#include "console/headless.h"
#include "main/main_flow.h"
#include "support/screen_text.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

class FrameTest : public ::testing::Test {
protected:
  void SetUp() override { restore_default_messages(); }
  void TearDown() override {
    stop_headless();
    restore_default_messages();
  }
};

TEST_F(FrameTest, DefaultTextsHaveTheirExactLengths) {
  const struct {
    int slot;
    std::size_t length;
  } lengths[] = {{0, 13},  {1, 33},  {3, 7},   {4, 30},  {5, 37},  {6, 20},  {7, 27},
                 {8, 35},  {10, 27}, {22, 27}, {25, 5},  {27, 7},  {31, 27}, {32, 11},
                 {35, 11}, {42, 27}, {43, 11}, {44, 10}, {45, 12}, {46, 14}, {47, 7},
                 {2, 0},   {9, 0},   {23, 0},  {24, 0}};
  for (const auto& l : lengths) {
    EXPECT_EQ(message_text(l.slot).size(), l.length) << "slot " << l.slot;
  }
}

TEST_F(FrameTest, FrameHasInverseBarsAndTheTitleAtColumn60) {
  start_headless({});
  draw_frame();
  EXPECT_EQ(test::cells_text(1, 1, 35), "   Pictorium installer version 1.1 ");
  EXPECT_EQ(test::cells_text(60, 1, 18), "RUN TIME DEFAULTS ");
  EXPECT_EQ(test::cells_text(1, 25, 62),
            "   \x17 moves, \x11\xC4\xD9 toggles or edits, F9 aborts, F10 saves changes");
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(test::attr_at(column, 1), attr_inverse) << column;
    EXPECT_EQ(test::attr_at(column, 25), attr_inverse) << column;
    EXPECT_EQ(test::attr_at(column, 2), attr_normal) << column;
  }
  EXPECT_EQ(screen_model().attribute, attr_normal);
}

TEST_F(FrameTest, PercentInAStatusTextIsShownAsItStands) {
  std::snprintf(message_table().slots[slot::status_second].data(), message_slot_size, "100%% %%s");
  start_headless({});
  draw_frame();
  EXPECT_EQ(test::cells_text(28, 25, 8), "100% %s ");
}

TEST_F(FrameTest, StatusLineLongerThanTheRowIsCutAtColumn80) {
  message_table().slots[slot::status_first].fill('A');
  message_table().slots[slot::status_second].fill('B');
  start_headless({});
  draw_frame();
  EXPECT_EQ(test::row_text(25), std::string(42, 'A') + std::string(38, 'B'));
  EXPECT_EQ(test::row_text(24), std::string(80, ' '));
}

TEST_F(FrameTest, MainMenuWithoutDriverRowsKeepsTheRowsBelowInPlace) {
  start_headless({key::f5});
  RunState run;
  EXPECT_EQ(main_menu(run), key::f5);
  EXPECT_EQ(test::check_golden("main_menu_no_drivers"), "");
  EXPECT_EQ(test::cells_text(4, 10, 23), " F1: RUN TIME DEFAULTS ");
  EXPECT_EQ(test::row_text(11), std::string(80, ' '));
  EXPECT_EQ(test::cells_text(4, 13, 23), " F9: ABORT             ");
  EXPECT_EQ(test::cells_text(4, 14, 23), "F10: SAVE CONFIGURATION");
  for (int column = 4; column < 9; ++column) {
    EXPECT_EQ(test::attr_at(column, 10), attr_bright);
    EXPECT_EQ(test::attr_at(column, 14), attr_bright);
  }
  EXPECT_EQ(test::attr_at(9, 10), attr_normal);
  EXPECT_FALSE(screen_model().cursor_visible);
}

} // namespace
} // namespace ptm
