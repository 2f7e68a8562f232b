// The German text set of the demo: each text fits its slot and keeps the layout of the
// built-in one, the library loads whole, and the demo directory gets it only when asked.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>

#include "console/backend.h"
#include "console/headless.h"
#include "main/main_flow.h"
#include "sample/sample_files.h"
#include "sample/sample_texts.h"
#include "screens/defaults_editor.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"
#include "texts/text_overrides.h"

namespace ptm {
namespace {

// A backend that compares the screen with a golden file at the first key read, then answers F9.
const char* golden_name = "";
std::string golden_result = "no key was read";
KeyCode check_golden_then_f9() {
  golden_result = test::check_golden(golden_name);
  return key::f9;
}
void do_nothing() {}
const ConsoleBackend golden_backend{check_golden_then_f9, do_nothing, do_nothing, do_nothing};

// Returns what check_golden said of the screen `draw` shows while it waits for its first key.
template <typename Draw> std::string golden_at_first_key(const char* name, Draw draw) {
  golden_name = name;
  golden_result = "no key was read";
  reset_screen_model();
  attach_backend(&golden_backend);
  draw();
  attach_backend(nullptr);
  return golden_result;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class SampleTextsTest : public ::testing::Test {
protected:
  void SetUp() override { restore_default_messages(); }
  void TearDown() override {
    stop_headless();
    restore_default_messages();
  }
  test::TempDir dir;
};

// Closing formats name the file at most once and end their line; labels and value words take
// the width of the built-in text they replace, so nothing on the screens moves.
TEST_F(SampleTextsTest, EveryTextFitsItsSlotAndKeepsItsWidth) {
  std::set<int> formats = {0, 1, 4, 5, 6, 43, 44, 45, 46, slot::banner, slot::notice_size};
  std::set<int> two_details; // causes whose built-in text has two %s
  for (int n = first_fixed_text; n < text_count; ++n) {
    const std::string_view built_in = built_in_text(n);
    if (slot_form(n) == SlotForm::cause && built_in.find('%') != std::string_view::npos) {
      formats.insert(n);
    }
    if (slot_form(n) == SlotForm::cause &&
        built_in.find("%s", built_in.find("%s") + 2) != std::string_view::npos) {
      two_details.insert(n);
    }
  }
  const std::set<int> closing = {0, 1, 4, 5, 6};
  const std::set<int> fixed_width = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 25, 26,
                                     27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
                                     42, 49, 50, 51, 52, 53, 55, 56, 57, 58, 59, 60, 61, 62};
  std::set<int> seen;
  std::string status;
  for (const sample::SampleText& t : sample::sample_texts()) {
    EXPECT_TRUE(seen.insert(t.slot).second) << "slot " << t.slot << " twice";
    if (is_fixed_text(t.slot)) {
      EXPECT_LE(t.text.size(), static_cast<std::size_t>(text_room(t.slot))) << t.slot;
    } else {
      EXPECT_LT(t.text.size(), message_slot_size) << t.slot;
    }
    EXPECT_EQ(t.text.find('\0'), std::string::npos) << t.slot;
    const std::size_t second = t.text.find("%s", t.text.find("%s") + 1);
    EXPECT_EQ(second == std::string::npos, two_details.count(t.slot) == 0) << t.slot;
    if (formats.count(t.slot) == 0) {
      EXPECT_EQ(t.text.find('%'), std::string::npos) << t.slot;
    }
    if (t.slot == slot::banner || t.slot == slot::notice_size) {
      EXPECT_EQ(t.text.find("%s"), std::string::npos) << t.slot;
    }
    if (closing.count(t.slot) != 0) {
      EXPECT_EQ(t.text.substr(t.text.size() - 2), "\r\n") << t.slot;
    }
    if (t.slot == slot::status_first || t.slot == slot::status_second) {
      status += t.text;
    }
    if (fixed_width.count(t.slot) != 0) {
      EXPECT_EQ(t.text.size(), message_text(t.slot).size()) << t.slot;
    }
  }
  EXPECT_LE(status.size(), 79u);
  EXPECT_EQ(seen.count(2) + seen.count(9) + seen.count(23) + seen.count(24), 0u);
}

TEST_F(SampleTextsTest, LibraryReplacesExactlyItsSlots) {
  ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"), sample::sample_text_library()));
  const MessageTable defaults = message_table();
  load_text_overrides();
  std::set<int> replaced;
  for (const sample::SampleText& t : sample::sample_texts()) {
    EXPECT_EQ(message_text(t.slot), t.text) << t.slot;
    replaced.insert(t.slot);
  }
  for (int i = 0; i < message_slot_count; ++i) {
    if (replaced.count(i) == 0) {
      EXPECT_EQ(message_table().slots[i], defaults.slots[i]) << i;
    }
  }
  EXPECT_EQ(message_text(slot::aborted), "Abgebrochen");
  EXPECT_EQ(message_text(slot::updated), "%s aktualisiert.\r\n");
}

TEST_F(SampleTextsTest, DemoDirectoryHasTheTextsOnlyWhenAsked) {
  const std::string demo = dir.file("demo");
  ASSERT_TRUE(sample::make_sample_directory(demo, {.texts = true}));
  EXPECT_EQ(sample::read_file(demo + "/PTMINSTL.RES"), sample::sample_text_library());
  ASSERT_TRUE(sample::make_sample_directory(demo, {.texts = false}));
  EXPECT_FALSE(exists(demo + "/PTMINSTL.RES"));
  EXPECT_TRUE(exists(demo + "/PTM.EXE"));
}

// Whole screens in German, checked against their golden files.
TEST_F(SampleTextsTest, GermanScreens) {
  ASSERT_TRUE(sample::make_sample_directory(dir.path, {.texts = true}));
  load_text_overrides();
  EXPECT_EQ(golden_at_first_key("main_menu_german_texts", [] { main_menu(RunState{}); }), "");
  ConfigBlock block = sample::sample_block();
  EXPECT_EQ(golden_at_first_key("defaults_german_texts", [&] { defaults_editor(block); }), "");
}

// The German slots alone, a library of "TEXT" entries only, show the screens exactly as they
// were before the texts of the second half could be replaced: every other text built in.
TEST_F(SampleTextsTest, GermanSlotsAloneLeaveTheFixedTextsAsTheyWere) {
  std::vector<sample::SampleEntry> slots_only;
  for (const sample::SampleEntry& entry : sample::sample_text_entries()) {
    if (entry.type == "TEXT") {
      slots_only.push_back(entry);
    }
  }
  ASSERT_LT(slots_only.size(), sample::sample_text_entries().size());
  ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"), sample::build_library(slots_only)));
  load_text_overrides();
  for (int n = first_fixed_text; n < text_count; ++n) {
    EXPECT_EQ(message_text(n), built_in_text(n)) << n;
  }
  EXPECT_EQ(golden_at_first_key("main_menu_german_slots", [] { main_menu(RunState{}); }), "");
  ConfigBlock block = sample::sample_block();
  EXPECT_EQ(golden_at_first_key("defaults_german_slots", [&] { defaults_editor(block); }), "");
}

} // namespace
} // namespace ptm
