// Reading entries back out of library bytes built by the sample code: the entry asked for is
// found behind others, and bytes cut short anywhere give nothing instead of reading past them.
#include <gtest/gtest.h>

#include "sample/sample_files.h"

namespace ptm::sample {
namespace {

const Bytes one{1};
const Bytes two{2, 2};

// Two "GRAF" entries and a "PDRV" one, so that a match must hold both the type and the id.
Bytes three_entries() {
  return build_library({{"GRAF", 1, one}, {"PDRV", 255, two}, {"GRAF", 255, Bytes{3, 3, 3}}});
}

TEST(SampleLibraryTest, EntryIsFoundByTypeAndId) {
  const Bytes library = three_entries();
  EXPECT_EQ(library_entry_data(library, "GRAF", 1), one);
  EXPECT_EQ(library_entry_data(library, "PDRV", 255), two);
  EXPECT_EQ(library_entry_data(library, "GRAF", 255), (Bytes{3, 3, 3}));
  EXPECT_TRUE(library_entry_data(library, "PDRV", 1).empty());
  EXPECT_TRUE(library_entry_data(library, "TEXT", 255).empty());
}

TEST(SampleLibraryTest, FirstOfTwoEqualEntriesIsTaken) {
  EXPECT_EQ(library_entry_data(build_library({{"TEXT", 3, one}, {"TEXT", 3, two}}), "TEXT", 3),
            one);
}

TEST(SampleLibraryTest, BytesCutShortGiveNothing) {
  const Bytes whole = three_entries();
  const std::size_t last_data = whole.size() - 3; // where the data of GRAF 255 starts
  const struct {
    const char* what;
    std::size_t size;
  } cases[] = {
      {"empty", 0},
      {"inside the header", 74},
      {"header only", 75},
      {"inside the last entry's header", last_data - 4},
      {"inside the last entry's data", whole.size() - 1},
  };
  for (const auto& c : cases) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.size));
    EXPECT_TRUE(library_entry_data(cut, "GRAF", 255).empty()) << c.what;
  }
  // An entry before the cut is still found.
  const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(last_data - 4));
  EXPECT_EQ(library_entry_data(cut, "PDRV", 255), two);
}

TEST(SampleLibraryTest, CountInTheHeaderLimitsTheEntriesSearched) {
  const Bytes library = build_library({{"GRAF", 1, one}, {"PDRV", 255, two}}, 1);
  EXPECT_EQ(library_entry_data(library, "GRAF", 1), one);
  EXPECT_TRUE(library_entry_data(library, "PDRV", 255).empty());
}

TEST(SampleLibraryTest, LengthRunningPastTheEndGivesNothing) {
  Bytes library = build_library({{"GRAF", 255, two}});
  library[75 + 8] = 0xFF; // the length now claims 255 bytes where 2 follow
  EXPECT_TRUE(library_entry_data(library, "GRAF", 255).empty());
}

} // namespace
} // namespace ptm::sample
