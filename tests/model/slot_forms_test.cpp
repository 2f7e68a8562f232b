// The table of slot forms, keys and places: the keys translators know the slots by, where each
// slot is shown with the built-in texts, and the text the installer writes for each form.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/defaults_items.h"
#include "model/slot_forms.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

// The keys are what translators' files are matched by: they stay as they are.
TEST(SlotFormsTest, EverySlotSomethingShowsHasItsStableKey) {
  // The position in this list is the slot number: "updated" is slot 0 and "wait" is slot 47. Empty
  // strings hold the places of unused slots 2, 9, 23 and 24, and removing one would shift every
  // key after it.
  const std::vector<std::string> keys = {"updated",
                                         "update_error",
                                         "",
                                         "aborted",
                                         "wrong_version",
                                         "block_not_found",
                                         "exe_not_found",
                                         "status_first",
                                         "status_second",
                                         "",
                                         "label.default_printer",
                                         "label.printer_port",
                                         "label.page_delay",
                                         "label.show_export_results",
                                         "label.right_mouse_function",
                                         "label.prompt_before_kill",
                                         "label.beep_when_done",
                                         "label.startup_function",
                                         "label.gallery_extension",
                                         "label.save_screen_type",
                                         "label.image_memory",
                                         "label.drive_map",
                                         "label.pub_path",
                                         "",
                                         "",
                                         "word.no",
                                         "word.yes",
                                         "word.none",
                                         "word.new_file",
                                         "word.open",
                                         "word.about",
                                         "label.menu_type",
                                         "word.pull_down",
                                         "word.drop_down",
                                         "word.view",
                                         "word.details",
                                         "label.macbinary_header",
                                         "label.iff_compression",
                                         "label.compress_tiff",
                                         "label.expand_grey_tiff",
                                         "label.create_grey_tiff",
                                         "label.export_type",
                                         "label.export_path",
                                         "write_error",
                                         "read_error",
                                         "memory_error",
                                         "resource_error",
                                         "wait"};
  // This has to stop the test on a mismatch, because the loop below indexes the list up to
  // message_slot_count and would run past the end of a shorter one.
  ASSERT_EQ(keys.size(), static_cast<std::size_t>(message_slot_count));
  for (int slot = 0; slot < message_slot_count; ++slot) {
    EXPECT_EQ(slot_key(slot), keys[static_cast<std::size_t>(slot)]) << slot;
    // Checked in both directions: a slot without a key must be unused, and an unused slot must
    // have no key.
    EXPECT_EQ(keys[static_cast<std::size_t>(slot)].empty(), slot_form(slot) == SlotForm::unused);
    // Unused slots share the empty key, so it cannot lead back to one slot. The round trip from
    // slot to key to slot is asked only of the others.
    if (!keys[static_cast<std::size_t>(slot)].empty()) {
      EXPECT_EQ(slot_of_key(keys[static_cast<std::size_t>(slot)]), slot);
    }
  }
  // Both the empty key and an unknown one give -1, which no slot uses, since 0 is the valid slot
  // "updated".
  EXPECT_EQ(slot_of_key(""), -1);
  EXPECT_EQ(slot_of_key("label.nothing"), -1);
  EXPECT_EQ(slot_key(text_count), "");
  EXPECT_EQ(slot_form(-1), SlotForm::unused);
}

// Labels and value words are where the item table puts them; every other slot where the main
// flow, the frame and the driver screens write it.
TEST(SlotFormsTest, PlacesFollowTheItemTableAndTheFrame) {
  // Collects the label slots the item table uses, so that the loop over all slots can also catch a
  // slot marked as a label that no item refers to.
  std::set<int> labels;
  for (const DefaultsItem& item : defaults_items) {
    labels.insert(item.label_slot);
    const std::vector<SlotPlace> places = slot_places(item.label_slot);
    // Stops the test when the count is wrong, since places[0] is read next.
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].row, item.row);
    EXPECT_EQ(places[0].column, 4);
    EXPECT_EQ(slot_form(item.label_slot), SlotForm::label);
  }
  for (int slot = 0; slot < message_slot_count; ++slot) {
    EXPECT_EQ(labels.count(slot) == 1, slot_form(slot) == SlotForm::label) << slot;
  }
  // Returns the rows of a slot in the order slot_places lists them, and on the way checks that
  // each place is at column 31 of the defaults screen, to the right of the labels at column 4.
  const auto rows = [](int slot) {
    std::vector<int> r;
    for (const SlotPlace& p : slot_places(slot)) {
      r.push_back(p.row);
      EXPECT_EQ(p.column, 31);
      EXPECT_EQ(p.screen, SlotScreen::defaults_screen);
    }
    return r;
  };
  // The comparison is between vectors, so the order of the rows counts as well as their values.
  // Row 9 appears for both none and about: the two words share one spot, and a place says where a
  // word can stand.
  EXPECT_EQ(rows(slot::yes), (std::vector<int>{5, 7, 8, 14, 15, 16, 17, 18}));
  EXPECT_EQ(rows(slot::none), (std::vector<int>{6, 9}));
  EXPECT_EQ(rows(slot::about), (std::vector<int>{9}));
  EXPECT_EQ(rows(slot::drop_down), (std::vector<int>{12}));
  // The two status texts refer to each other: the second names the first as the slot before it,
  // and the first lists the second among those after it. A change to one link needs the matching
  // change to the other.
  EXPECT_EQ(slot_places(slot::status_second)[0].column, 28);
  EXPECT_EQ(slot_places(slot::status_second)[0].before, slot::status_first);
  EXPECT_EQ(slot_places(slot::status_first)[0].after, (std::vector<int>{slot::status_second}));
  EXPECT_EQ(slot_places(slot::write_error)[0].row, 25);
  EXPECT_EQ(slot_places(slot::updated)[0].screen, SlotScreen::standard_output);
  // Slot 2 has no key and is unused, so it has no place at all.
  EXPECT_TRUE(slot_places(2).empty());
}

// The item table finds its labels by the setting a label's key names, and the message table
// starts from the rows' texts: both must agree with the slot table.
TEST(SlotFormsTest, TheItemAndMessageTablesFollowTheSlotTable) {
  for (const DefaultsItem& item : defaults_items) {
    EXPECT_EQ(labelled_setting(item.label_slot), item.name);
  }
  // A value word is not a label, and message_slot_count is one past the last slot; both give an
  // empty name instead of a setting.
  EXPECT_EQ(labelled_setting(slot::yes), "");
  EXPECT_EQ(labelled_setting(message_slot_count), "");
  for (int slot = 0; slot < message_slot_count; ++slot) {
    // Unused slots are compared too, so the two tables must agree on all 48 slots, not just on
    // those that are shown.
    EXPECT_EQ(built_in_text(slot), slot_text(default_message_table(), slot)) << slot;
  }
  EXPECT_EQ(built_in_text(-1), "");
  // 48 slots less the 4 with empty keys leaves 44. Of these, 21 have keys starting with "label.":
  // slots 10 to 22, slot 31 and slots 36 to 42, one for each item.
  EXPECT_EQ(shown_slot_count, 44);
  EXPECT_EQ(defaults_item_count, 21);
}

// The slot decides how its text is treated, not the text itself: the same percent signs are
// expanded for one slot and kept for another.
TEST(SlotFormsTest, ExpandedTextsAreWhatTheInstallerWrites) {
  // The slot's argument replaces %s and %% becomes a single percent sign, but %d stays as written
  // because it is not a placeholder here.
  EXPECT_EQ(expanded_text(slot::updated, "%s ok %d 100%%"), "PTM.EXE ok %d 100%");
  // Only the first %s takes the argument; the second comes out literally.
  EXPECT_EQ(expanded_text(slot::read_error, "%s: %s"), "PTM.RES: %s");
  // This slot gets a line end added to its text, which the two formatted ones above do not.
  EXPECT_EQ(expanded_text(slot::aborted, "Stop"), "Stop\r\n");
  // Value words are passed through with their spaces and even a %s untouched, and the wait text
  // below likewise keeps both percent signs.
  EXPECT_EQ(expanded_text(slot::yes, " %s "), " %s ");
  EXPECT_EQ(expanded_text(slot::wait, "100%%"), "100%%");
  EXPECT_EQ(format_argument(slot::exe_not_found), "PTM.EXE");
  EXPECT_EQ(format_argument(slot::resource_error), "PTM.RES");
  // A slot whose text takes no file name has an empty argument.
  EXPECT_EQ(format_argument(slot::status_first), "");
}

} // namespace
} // namespace ptm
