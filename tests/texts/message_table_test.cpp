// The message table: the formatter for replaceable texts that name a file (only the first "%s"
// and "%%" mean anything, so a text from a file cannot make the program read arguments it was
// not given), the slots' texts, and the screen frame on the headless screen.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/headless.h"
#include "support/fixtures.h"
#include "support/screen_text.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using namespace std::literals;

TEST(ExpandNameTest, OnlyTheFirstNameAndDoublePercentAreExpanded) {
  const struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"%s updated.\r\n", "PTM.EXE updated.\r\n"},
      {"Error locating %s.\r\n", "Error locating PTM.EXE.\r\n"},
      {"Incorrect installer version.\r\n", "Incorrect installer version.\r\n"},
      {"", ""},
      {"%s", "PTM.EXE"},
      {"%s%s", "PTM.EXE%s"},
      {"%s %s %s", "PTM.EXE %s %s"},
      {"%n%x%s%99999999s%", "%n%xPTM.EXE%99999999s%"},
      {"%n%n%x%s%99999999s%", "%n%n%xPTM.EXE%99999999s%"},
      {"%", "%"},
      {"%%", "%"},
      {"%%%", "%%"},
      {"%%%%", "%%"},
      {"100%", "100%"},
      {"%%s", "%s"},
      {"%%%s", "%PTM.EXE"},
      {"%%%%s", "%%s"},
      {"%d", "%d"},
      {"%u %c %x %p %f", "%u %c %x %p %f"},
      {"%-12s", "%-12s"},
      {"%-12s%s", "%-12sPTM.EXE"},
      {"%99999999s", "%99999999s"},
      {"%.3s", "%.3s"},
      {"%*s", "%*s"},
      {"%1$s", "%1$s"},
      {"%ls", "%ls"},
      {"% s", "% s"},
      {"%S", "%S"},
      {"s%", "s%"},
      {"%\0s"sv, "%\0s"sv},
      {"\x1b[2J%s\x07", "\x1b[2JPTM.EXE\x07"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expand_name(c.text, "PTM.EXE"), c.expected) << c.text;
  }
}

TEST(ExpandNameTest, TheNameIsInsertedAsItStandsAndNotScannedAgain) {
  const struct {
    std::string_view text;
    std::string_view name;
    std::string_view expected;
  } cases[] = {
      {"%s", "%s", "%s"}, {"%s%s", "%s", "%s%s"},         {"%s %%", "a%%b", "a%%b %"},
      {"[%s]", "", "[]"}, {"%s!", "PTM.RES", "PTM.RES!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expand_name(c.text, c.name), c.expected) << c.text << " with " << c.name;
  }
}

class SlotTextTest : public ::testing::Test {
protected:
  void SetUp() override { restore_default_messages(); }
  void TearDown() override { restore_default_messages(); }
};

// A slot filled to its last byte ends there: a "%" in the last byte stays a lone "%" and does
// not pair with the first byte of the next slot.
TEST_F(SlotTextTest, FullSlotEndsAtItsLastByte) {
  MessageSlot& full = message_table().slots[slot::updated];
  full.fill('A');
  full[41] = '%';
  message_table().slots[slot::update_error][0] = 's';
  const std::string_view text = message_text(slot::updated);
  EXPECT_EQ(text.size(), message_slot_size);
  EXPECT_EQ(expand_name(text, "PTM.EXE"), std::string(41, 'A') + "%");

  full[40] = '%';
  full[41] = 's';
  EXPECT_EQ(expand_name(message_text(slot::updated), "PTM.EXE"), std::string(40, 'A') + "PTM.EXE");
}

TEST_F(SlotTextTest, NumbersOutsideTheTableHaveNoText) {
  EXPECT_EQ(message_text(-1), "");
  EXPECT_EQ(message_text(text_count), "");
  EXPECT_EQ(message_text(2), "");
}

class FrameTest : public test::HeadlessTextsFixture {};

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

} // namespace
} // namespace ptm
