// The text overrides on libraries made by the sample code: which entries replace which bytes,
// what is passed over, cut-short and unreadable libraries, and the file left closed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"
#include "support/texts_run.h"
#include "texts/message_table.h"
#include "texts/text_overrides.h"

namespace ptm {
namespace {

using namespace std::literals;
using sample::Bytes;
using sample::SampleEntry;
using test::text_entry;

// The number of descriptors the process holds open.
int open_descriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) {
    return -1;
  }
  while (readdir(dir) != nullptr) {
    ++count;
  }
  closedir(dir);
  return count;
}

class TextOverridesTest : public ::testing::Test {
protected:
  void SetUp() override {
    restore_default_messages();
    defaults = message_table();
  }
  void TearDown() override {
    fail_file_call_at(0, FileFault::error);
    restore_default_messages();
  }
  void write_library(const std::vector<SampleEntry>& entries, int count = -1) {
    ASSERT_TRUE(
        sample::write_file(dir.file("PTMINSTL.RES"), sample::build_library(entries, count)));
  }
  void write_raw(const Bytes& bytes) {
    ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"), bytes));
  }
  // Returns the texts of either half other than `except` that no longer hold their built-in
  // bytes.
  std::vector<int> changed_slots(std::set<int> except = {}) const {
    std::vector<int> changed;
    for (int i = 0; i < text_count; ++i) {
      const bool same = is_fixed_text(i) ? message_table().fixed[i - first_fixed_text] ==
                                               defaults.fixed[i - first_fixed_text]
                                         : message_table().slots[i] == defaults.slots[i];
      if (except.count(i) == 0 && !same) {
        changed.push_back(i);
      }
    }
    return changed;
  }

  test::TempDir dir;
  MessageTable defaults;
};

TEST_F(TextOverridesTest, WithoutALibraryEveryBuiltInTextStays) {
  const int before = open_descriptors();
  load_text_overrides();
  EXPECT_EQ(changed_slots(), std::vector<int>{});
  EXPECT_EQ(open_descriptors(), before);
}

// One library per case, each aimed at slot 3 ("Aborted").
TEST_F(TextOverridesTest, EntriesForTheAbortSlot) {
  const struct {
    const char* what;
    std::vector<SampleEntry> entries;
    std::string shown;
  } cases[] = {
      {"four letters and a zero", {text_entry(3, "Halt\0"sv)}, "Halt"},
      {"four letters without a zero", {text_entry(3, "Halt")}, "Haltted"},
      {"as long as the built-in text, no zero", {text_entry(3, "Stopped")}, "Stopped"},
      {"longer than the built-in text, no zero",
       {text_entry(3, "Cancelled by user")},
       "Cancelled by user"},
      {"41 letters and a zero", {text_entry(3, std::string(41, 'W') + '\0')}, std::string(41, 'W')},
      {"length 43 passed over", {text_entry(3, std::string(42, 'X') + '\0')}, "Aborted"},
      {"length 0 changes nothing", {text_entry(3, "")}, "Aborted"},
      {"type in lower case", {text_entry(3, "Halt\0"sv, "text")}, "Aborted"},
      {"another type", {text_entry(3, "Halt\0"sv, "GRAF")}, "Aborted"},
      {"type with a trailing blank", {text_entry(3, "Halt\0"sv, "TEX ")}, "Aborted"},
      {"id 48", {text_entry(48, "Halt\0"sv)}, "Aborted"},
      {"id 0x00010003", {text_entry(0x00010003, "Halt\0"sv)}, "Aborted"},
      {"id 0x80000003", {text_entry(0x80000003, "Halt\0"sv)}, "Aborted"},
      {"id 0xFFFFFFFF", {text_entry(0xFFFFFFFF, "Halt\0"sv)}, "Aborted"},
      {"two entries, the later shorter",
       {text_entry(3, "Stopped\0"sv), text_entry(3, "Ha")},
       "Haopped"},
      {"two entries, the later with its zero",
       {text_entry(3, "Stopped\0"sv), text_entry(3, "Ha\0"sv)},
       "Ha"},
      {"an entry passed over does not stop the walk",
       {text_entry(3, std::string(43, 'X')), text_entry(3, "Halt\0"sv)},
       "Halt"},
  };
  for (const auto& c : cases) {
    restore_default_messages();
    write_library(c.entries);
    load_text_overrides();
    EXPECT_EQ(message_text(slot::aborted), c.shown) << c.what;
    EXPECT_EQ(changed_slots({slot::aborted}), std::vector<int>{}) << c.what;
  }
}

TEST_F(TextOverridesTest, EverySlotFromZeroTo47CanBeReplaced) {
  std::vector<SampleEntry> entries;
  for (std::uint32_t id = 0; id < 48; ++id) {
    entries.push_back(text_entry(id, "slot " + std::to_string(id) + '\0'));
  }
  write_library(entries);
  load_text_overrides();
  for (int id = 0; id < 48; ++id) {
    EXPECT_EQ(message_text(id), "slot " + std::to_string(id));
  }
}

TEST_F(TextOverridesTest, FortyTwoBytesWithoutAZeroShowAsTheirFortyTwoCharacters) {
  write_library({text_entry(3, std::string(42, 'Q')), text_entry(4, "next\0"sv)});
  load_text_overrides();
  EXPECT_EQ(message_text(3), std::string(42, 'Q'));
  EXPECT_EQ(message_text(4), "next");
  // The last slot has nothing behind it inside the table at all.
  write_library({text_entry(47, std::string(42, 'Z'))});
  load_text_overrides();
  EXPECT_EQ(message_text(47), std::string(42, 'Z'));
}

TEST_F(TextOverridesTest, CutShortLastEntryKeepsTheBytesThatArrived) {
  Bytes file = sample::build_library({text_entry(8, "XYZ\0"sv), text_entry(3, "Halt\0"sv)});
  file.resize(file.size() - 2); // "Hal" arrives, "t\0" does not
  write_raw(file);
  load_text_overrides();
  EXPECT_EQ(message_text(8), "XYZ");
  EXPECT_EQ(message_text(3), "Halrted");
}

// One library per case, each aimed at the title of F9 ("ABORT             ", room 18): an
// "FTXT" entry replaces the text whole, and only one that fits its room.
TEST_F(TextOverridesTest, EntriesForATextOfTheSecondHalf) {
  const std::uint32_t abort_title = slot::title_abort;
  const std::string built_in(message_text(slot::title_abort));
  const struct {
    const char* what;
    std::vector<SampleEntry> entries;
    std::string shown;
  } cases[] = {
      {"four letters and a zero", {text_entry(abort_title, "Halt\0"sv, "FTXT")}, "Halt"},
      {"four letters without a zero: no rest of the built-in text",
       {text_entry(abort_title, "Halt", "FTXT")},
       "Halt"},
      {"its room and a zero",
       {text_entry(abort_title, std::string(18, 'W') + '\0', "FTXT")},
       std::string(18, 'W')},
      {"its room without a zero",
       {text_entry(abort_title, std::string(18, 'W'), "FTXT")},
       std::string(18, 'W')},
      {"one more than its room, no zero, passed over",
       {text_entry(abort_title, std::string(19, 'X'), "FTXT")},
       built_in},
      {"one more than its room and a zero, passed over",
       {text_entry(abort_title, std::string(19, 'X') + '\0', "FTXT")},
       built_in},
      {"a zero first: an empty text", {text_entry(abort_title, "\0Halt\0"sv, "FTXT")}, ""},
      {"length 0 changes nothing", {text_entry(abort_title, "", "FTXT")}, built_in},
      {"a later entry replaces the earlier one whole",
       {text_entry(abort_title, "Abbrechen\0"sv, "FTXT"),
        text_entry(abort_title, "Ab\0"sv, "FTXT")},
       "Ab"},
      {"\"TEXT\" with its id, passed over", {text_entry(abort_title, "Halt\0"sv)}, built_in},
      {"type in lower case", {text_entry(abort_title, "Halt\0"sv, "ftxt")}, built_in},
      {"id with high bits", {text_entry(abort_title + 0x10000, "Halt\0"sv, "FTXT")}, built_in},
  };
  for (const auto& c : cases) {
    restore_default_messages();
    write_library(c.entries);
    load_text_overrides();
    EXPECT_EQ(message_text(slot::title_abort), c.shown) << c.what;
    EXPECT_EQ(changed_slots({slot::title_abort}), std::vector<int>{}) << c.what;
  }
}

// An "FTXT" entry names texts of the second half only: one with a slot's id, or past the table,
// changes nothing; "TEXT" and "FTXT" entries in one library each reach their own half.
TEST_F(TextOverridesTest, FixedTextEntriesReachOnlyTheirOwnHalf) {
  const auto past_the_table = static_cast<std::uint32_t>(text_count);
  write_library({text_entry(3, "Halt\0"sv, "FTXT"), text_entry(past_the_table, "x\0"sv, "FTXT")});
  load_text_overrides();
  EXPECT_EQ(changed_slots(), std::vector<int>{});
  restore_default_messages();
  write_library(
      {text_entry(3, "Halt\0"sv), text_entry(slot::driver_none, "Kein Treiber\0"sv, "FTXT")});
  load_text_overrides();
  EXPECT_EQ(message_text(3), "Halt");
  EXPECT_EQ(message_text(slot::driver_none), "Kein Treiber");
  EXPECT_EQ(changed_slots({3, slot::driver_none}), std::vector<int>{});
}

// An "FTXT" entry whose data the file cuts short changes nothing: a text is replaced whole or
// not at all.
TEST_F(TextOverridesTest, FixedTextCutShortChangesNothing) {
  Bytes file = sample::build_library({text_entry(slot::title_save, "SICHERN\0"sv, "FTXT")});
  file.resize(file.size() - 3);
  write_raw(file);
  load_text_overrides();
  EXPECT_EQ(changed_slots(), std::vector<int>{});
}

TEST_F(TextOverridesTest, CountBeyondTheEntriesKeepsWhatWasApplied) {
  write_library({text_entry(3, "Halt\0"sv), text_entry(47, "Bitte warten\0"sv)}, 5);
  load_text_overrides();
  EXPECT_EQ(message_text(3), "Halt");
  EXPECT_EQ(message_text(47), "Bitte warten");
  EXPECT_EQ(changed_slots({3, 47}), std::vector<int>{});
}

TEST_F(TextOverridesTest, EntryHeaderCutShortEndsTheWalkQuietly) {
  Bytes file = sample::build_library({text_entry(3, "Halt\0"sv), text_entry(4, "Nope\0"sv)});
  file.resize(file.size() - 10); // the second header has 5 of its 10 bytes
  write_raw(file);
  load_text_overrides();
  EXPECT_EQ(message_text(3), "Halt");
  EXPECT_EQ(changed_slots({3}), std::vector<int>{});
}

TEST_F(TextOverridesTest, InvalidLibrariesAreNotUsed) {
  Bytes short_file = sample::build_library({});
  short_file.resize(74);
  Bytes wrong_signature = sample::build_library({text_entry(3, "Halt\0"sv)});
  wrong_signature[7] = 'c';
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"74 bytes", short_file},
      {"signature in the wrong case", wrong_signature},
      {"the signature alone", Bytes{'Q', 'U', 'O', 'R', 'R', 'S', 'R', 'C'}},
  };
  for (const auto& c : cases) {
    write_raw(c.file);
    const int before = open_descriptors();
    load_text_overrides();
    EXPECT_EQ(changed_slots(), std::vector<int>{}) << c.what;
    EXPECT_EQ(open_descriptors(), before) << c.what;
  }
}

TEST_F(TextOverridesTest, LibraryIsClosedAgainAndLeftAsItWas) {
  const Bytes file = sample::build_library({text_entry(3, "Halt\0"sv), text_entry(7, "x\0"sv)});
  write_raw(file);
  const int before = open_descriptors();
  load_text_overrides();
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(sample::read_file(dir.file("PTMINSTL.RES")), file);
  EXPECT_EQ(message_text(3), "Halt");
}

TEST_F(TextOverridesTest, NameIsFoundIgnoringCase) {
  ASSERT_TRUE(sample::write_file(dir.file("ptminstl.res"),
                                 sample::build_library({text_entry(3, "Halt\0"sv)})));
  load_text_overrides();
  EXPECT_EQ(message_text(3), "Halt");
}

// A library that grants write access to nobody is not used, also when running as root; a
// writable one is.
TEST_F(TextOverridesTest, LibraryThatNobodyMayWriteIsNotUsed) {
  write_library({text_entry(3, "Halt\0"sv)});
  const struct {
    mode_t mode;
    const char* shown;
  } cases[] = {{0444, "Aborted"}, {0666, "Halt"}};
  for (const auto& c : cases) {
    restore_default_messages();
    ASSERT_EQ(chmod(dir.file("PTMINSTL.RES").c_str(), c.mode), 0);
    load_text_overrides();
    EXPECT_EQ(message_text(slot::aborted), c.shown) << std::oct << c.mode;
  }
}

// Every single primitive call made to fail, outright or by half: nothing crashes, the file is
// closed again, and each slot holds its built-in text, its replacement, or the replacement's
// first half over the built-in text.
TEST_F(TextOverridesTest, AnyFailingFileCallLeavesSaneSlotsAndNoOpenFile) {
  write_library({text_entry(3, "Halt\0"sv), text_entry(8, "XYZ\0"sv)});
  fail_file_call_at(0, FileFault::error);
  load_text_overrides();
  const unsigned calls = file_calls();
  ASSERT_GT(calls, 5u);
  const std::set<std::string_view> slot3 = {"Aborted", "Halt", "Haorted"};
  const std::set<std::string_view> slot8 = {"edits, F9 aborts, F10 saves changes", "XYZ",
                                            "XYits, F9 aborts, F10 saves changes"};
  for (FileFault fault : {FileFault::error, FileFault::short_read}) {
    for (unsigned nth = 1; nth <= calls; ++nth) {
      restore_default_messages();
      const int before = open_descriptors();
      fail_file_call_at(nth, fault);
      load_text_overrides();
      fail_file_call_at(0, FileFault::error);
      EXPECT_EQ(open_descriptors(), before) << nth;
      EXPECT_EQ(slot3.count(message_text(3)), 1u) << nth << ": " << message_text(3);
      EXPECT_EQ(slot8.count(message_text(8)), 1u) << nth << ": " << message_text(8);
      EXPECT_EQ(changed_slots({3, 8}), std::vector<int>{}) << nth;
    }
  }
}

// The visitor on its own: it writes the table it is given and always lets the walk go on.
TEST_F(TextOverridesTest, VisitorWritesTheTableItIsGivenAndAlwaysGoesOn) {
  write_library({text_entry(5, "Own table\0"sv)});
  const LibraryHandle library = open_library(dir.file("PTMINSTL.RES").c_str());
  ASSERT_NE(library, 0);
  EntryHeader header;
  ASSERT_TRUE(find_entry(library, "TEXT", 5, header));
  MessageTable own{};
  EXPECT_EQ(apply_text_entry(header, library, 0, &own), 1);
  EXPECT_EQ(std::string_view(own.slots[5].data()), "Own table");
  EXPECT_EQ(changed_slots(), std::vector<int>{}); // the program's table is untouched
  EntryHeader passed = header;
  passed.id = 48;
  EXPECT_EQ(apply_text_entry(passed, library, 7, &own), 1);
  EXPECT_EQ(apply_text_entry(header, library, 0, nullptr), 1);
  close_library(library);
}

} // namespace
} // namespace ptm
