// The formatter for replaceable texts that name a file: only the first "%s" and "%%" mean
// anything, so a text from a file cannot make the program read arguments it was not given.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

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
  EXPECT_EQ(message_text(48), "");
  EXPECT_EQ(message_text(2), "");
}

} // namespace
} // namespace ptm
