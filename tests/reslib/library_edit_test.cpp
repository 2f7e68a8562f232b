// Removing and appending entries in place, byte for byte: the moves, the leftovers behind the
// entry area, and the header written back whole.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory.h"
#include "support/library_files.h"

namespace ptm::test {
namespace {

using EditLibrary = LibraryFile;

// The count field of library bytes.
std::uint16_t count_of(const Bytes& bytes) {
  // The count is the last two of the header's 75 bytes, low byte first: 0x02 0x01 would read as 2
  // + 256 = 258. The operands are promoted to int, so the result is cast back to 16 bits.
  return static_cast<std::uint16_t>(bytes[73] | (bytes[74] << 8));
}

// The ids a full walk sees, or {0xDEAD} when the walk fails.
std::vector<std::uint32_t> walk_ids(LibraryHandle library) {
  std::vector<std::uint32_t> ids;
  const EntryVisitor visitor = [](const EntryHeader& entry, LibraryHandle, std::uint16_t,
                                  void* context) {
    // The ids reach the vector through the context pointer, so the context given to the walk must
    // be a vector of this exact type.
    static_cast<std::vector<std::uint32_t>*>(context)->push_back(entry.id);
    // A return of 1 lets the walk go on; the tests rely on this to see more than the first id.
    return 1;
  };
  // A failed walk drops the ids gathered so far. No test here uses 0xDEAD as an id, so a failure
  // cannot pass for an expected list.
  return for_each_entry(library, visitor, &ids) ? ids : std::vector<std::uint32_t>{0xDEAD};
}

// Each entry takes 10 bytes of header plus its data, so the three lie at 75 (30 bytes), 105 (15
// bytes) and 120 (110 bytes), which ends the file at 230.
TEST_F(EditLibrary, RemovalMovesTheRestDownByTheEntrysFullSize) {
  const Bytes before = sample::build_library(
      {{"TEXT", 1, pattern(20, 1)}, {"TEXT", 2, pattern(5, 100)}, {"TEXT", 3, pattern(100, 120)}});
  ASSERT_EQ(before.size(), 230u);
  ASSERT_NE(open_bytes(before), 0);
  EntryHeader which = entry_named("TEXT", 2);
  // The entry to remove is looked up by type and id alone; its real length of 5 must come from the
  // file, and the caller's struct stays as it was.
  which.length = 999; // not used
  ASSERT_TRUE(remove_entry(library, which));
  EXPECT_EQ(which.length, 999u);
  // A removal leaves the handle right behind the header, at the first entry.
  EXPECT_EQ(file_tell(library), 75u);
  const Bytes after = on_file();
  ASSERT_EQ(after.size(), 230u);
  Bytes expected = before;
  // Only the low count byte changes, as the high one at 74 is 0 for so few entries.
  expected[73] = 2;
  // The 110 bytes from 120 on land at 105 to 214.
  std::copy(before.begin() + 120, before.end(), expected.begin() + 105);
  EXPECT_EQ(after, expected);
  // The file is not shortened: its last 15 bytes, as many as were removed, still hold what they
  // held before.
  EXPECT_TRUE(std::equal(after.begin() + 215, after.end(), before.begin() + 215));
  EXPECT_EQ(walk_ids(library), (std::vector<std::uint32_t>{1, 3}));
}

// Each case removes one entry from a file that ends with its entry area.
struct RemovalCase {
  const char* what;
  std::vector<SampleEntry> entries;
  std::uint32_t id;
  std::vector<std::uint32_t> left;
  std::size_t at;    // the removed entry's offset
  std::size_t chunk; // its full size
};

TEST_F(EditLibrary, RemovalCases) {
  // In the first case entry 1 takes 7 + 10 = 17 bytes, which puts entry 2 at 92 with a full size
  // of 19. Of duplicates, the one nearest the header goes, here 3 + 10 = 13 bytes at 75.
  const RemovalCase cases[] = {
      {"the last entry", {{"TEXT", 1, pattern(7)}, {"TEXT", 2, pattern(9)}}, 2, {1}, 92, 19},
      {"a 0-length entry", {{"TEXT", 1, {}}, {"TEXT", 2, pattern(9)}}, 1, {2}, 75, 10},
      {"the first of duplicates",
       {{"TEXT", 5, pattern(3, 1)}, {"TEXT", 5, pattern(4, 9)}, {"TEXT", 6, {}}},
       5,
       {5, 6},
       75,
       13},
      {"the only entry", {{"TEXT", 4, pattern(30)}}, 4, {}, 75, 40},
  };
  for (const RemovalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = sample::build_library(c.entries);
    ASSERT_NE(open_bytes(before), 0);
    ASSERT_TRUE(remove_entry(library, entry_named("TEXT", c.id)));
    Bytes expected = before;
    expected[73] = static_cast<std::uint8_t>(c.left.size());
    // When the removed entry ends the file, as 92 + 19 = 111 does in the first case, this range is
    // empty and only the count differs.
    std::copy(before.begin() + c.at + c.chunk, before.end(), expected.begin() + c.at);
    EXPECT_EQ(on_file(), expected);
    EXPECT_EQ(walk_ids(library), c.left);
    close_library(library);
    library = 0; // closed here, so the fixture does not close it again
  }
}

TEST_F(EditLibrary, RemovalOfTheSecondDuplicateLeavesItFindable) {
  ASSERT_NE(open_bytes(sample::build_library(
                {{"GRAF", 255, pattern(3, 1)}, {"GRAF", 255, pattern(4, 9)}})),
            0);
  // Removal takes the first match, so the entry with 4 data bytes must be the one that stays. The
  // differing lengths and patterns tell the two apart.
  ASSERT_TRUE(remove_entry(library, entry_named("GRAF", 255)));
  EntryHeader found;
  ASSERT_TRUE(find_entry(library, "GRAF", 255, found));
  Bytes data(4);
  // A successful find leaves the handle at the entry's data, so the read needs no seek.
  ASSERT_TRUE(read_exact(data.data(), library, 4));
  EXPECT_EQ(data, pattern(4, 9));
}

TEST_F(EditLibrary, RemovalOfWhatIsNotThereChangesNothing) {
  const Bytes before = sample::build_library({{"GRAF", 255, pattern(3)}, {"PDRV", 0, {}}});
  ASSERT_NE(open_bytes(before), 0);
  // The low 16 bits of 0x000100FF are 255, so an id compared in 16 bits would wrongly match the
  // entry that is there.
  EXPECT_FALSE(remove_entry(library, entry_named("GRAF", 0x000100FF)));
  // The type must match in case as well, and on the next line both type and id have to match in
  // the same entry.
  EXPECT_FALSE(remove_entry(library, entry_named("graf", 255)));
  EXPECT_FALSE(remove_entry(library, entry_named("PDRV", 1)));
  EXPECT_EQ(on_file(), before);
}

// Removing the first entry moves everything behind it down by its full size: leftovers behind
// the entry area with the entries, and the rest behind an entry of more than 16 bits in full
// size by all of it.
TEST_F(EditLibrary, RemovalMovesEverythingBehindByTheFullSize) {
  const struct {
    const char* what;
    std::vector<SampleEntry> entries;
    int count; // the header's count, -1: the entries'
    const char* type;
    std::uint32_t id;
    std::uint8_t left; // the count after
    std::size_t chunk; // the removed entry's full size
  } cases[] = {
      {"leftovers behind the entry area",
       {{"TEXT", 1, pattern(5)}, {"TEXT", 2, pattern(6)}},
       1,
       "TEXT",
       1,
       0,
       15},
      {"a full-size entry",
       {{"GRAF", 1, pattern(65535, 7)},
        {"PDRV", 2, pattern(70000, 3)},
        {"TEXT", 3, pattern(65535, 11)}},
       -1,
       "GRAF",
       1,
       2,
       65545},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = sample::build_library(c.entries, c.count);
    ASSERT_NE(open_bytes(before), 0);
    ASSERT_TRUE(remove_entry(library, entry_named(c.type, c.id)));
    Bytes expected = before;
    expected[73] = c.left;
    std::copy(before.begin() + 75 + c.chunk, before.end(), expected.begin() + 75);
    EXPECT_EQ(on_file(), expected);
    close_library(library);
    library = 0; // closed here, so the fixture does not close it again
  }
}

// The rest of the file moves through a buffer of 64 KiB (or of the entry's full size, when that
// is larger), written in two halves: what the writes are, and the file they leave.
TEST_F(EditLibrary, RemovalMovesTheRestThroughA64KiBBuffer) {
  struct Case {
    const char* what;
    std::size_t removed_length;
    std::size_t behind;
    std::vector<std::pair<std::size_t, std::size_t>> writes; // offset, size
  };
  // Each full buffer goes out as two writes, and a rest that fits in the first half as one. So
  // 150,000 bytes give four writes of 32768 and one of 18928. A buffer of 65545 splits into 32773
  // and 32772, the odd byte going to the first half, and 70,000 - 65545 leaves 4455.
  const Case cases[] = {
      {"100 bytes with 150,000 behind",
       100,
       150000,
       {{75, 32768},
        {75 + 32768, 32768},
        {75 + 65536, 32768},
        {75 + 98304, 32768},
        {75 + 131072, 18928}}},
      {"a full-size entry with 70,000 behind",
       65535,
       70000,
       {{75, 32773}, {75 + 32773, 32772}, {75 + 65545, 4455}}},
      {"10 bytes with 1,000 behind", 0, 1000, {{75, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SampleEntry> entries = {{"GRAF", 255, pattern(c.removed_length, 3)}};
    // Fills the space behind with entries of at most 65545 bytes in full size: 150,000 becomes
    // 65545, 65545 and 18910. The last piece must be at least 10 bytes, or the subtraction of the
    // entry header below would wrap around.
    for (std::size_t left = c.behind; left > 0;) {
      const std::size_t size = std::min<std::size_t>(left, 65545);
      entries.push_back({"TEXT", std::uint32_t(left), pattern(size - 10, std::uint8_t(left))});
      left -= size;
    }
    const Bytes before = sample::build_library(entries);
    ASSERT_NE(open_bytes(before), 0);
    std::vector<std::pair<std::size_t, std::size_t>> writes;
    // Watching starts after the library is opened, so the list holds the removal's own writes, in
    // order.
    watch_file_writes([&](const FileEvent& e) {
      if (e.kind == FileEventKind::write) {
        writes.emplace_back(e.offset, e.count);
      }
    });
    ASSERT_TRUE(remove_entry(library, entry_named("GRAF", 255)));
    watch_file_writes({});
    // Taking the last element off an empty vector is undefined, so this check must come first. The
    // header's write comes after all the moves.
    ASSERT_FALSE(writes.empty());
    writes.pop_back(); // the header
    EXPECT_EQ(writes, c.writes);
    Bytes expected = before;
    expected[73] = static_cast<std::uint8_t>(entries.size() - 1);
    std::copy(before.begin() + 75 + 10 + c.removed_length, before.end(), expected.begin() + 75);
    EXPECT_EQ(on_file(), expected);
    close_library(library);
    library = 0; // closed here, so the fixture does not close it again
  }
}

// The buffer is one allocation, given back once the move is done.
TEST_F(EditLibrary, RemovalTakesOneBufferAndGivesItBack) {
  // Behind the removed entry lie 2 * 65545 = 131,090 bytes, more than one buffer can hold, so a
  // buffer taken anew for each step would show in the count.
  ASSERT_NE(
      open_bytes(sample::build_library(
          {{"GRAF", 255, pattern(20)}, {"TEXT", 1, pattern(65535)}, {"TEXT", 2, pattern(65535)}})),
      0);
  // Measured with the library already open, so that memory held by the open library does not count
  // against the removal.
  const long held = allocations_held();
  // With 0 no allocation is made to fail, but the count of calls starts again from here.
  fail_allocation_at(0);
  ASSERT_TRUE(remove_entry(library, entry_named("GRAF", 255)));
  EXPECT_EQ(allocation_calls(), 1u);
  EXPECT_EQ(allocations_held(), held);
}

TEST_F(EditLibrary, AppendToAnEmptyLibraryWritesAt75) {
  const Bytes before = sample::build_library({});
  ASSERT_NE(open_bytes(before), 0);
  const Bytes data = pattern(6, 40);
  // An id with its top bit set is stored and found again in all 32 bits.
  ASSERT_TRUE(append_entry(library, "PDRV", 0xFFFFFFFE, 6, data.data()));
  EXPECT_EQ(file_tell(library), 75u);
  EXPECT_EQ(on_file(), sample::build_library({{"PDRV", 0xFFFFFFFE, data}}));
  // The handle stands at 75 after the first append, yet this entry lands at 91, behind the first:
  // append finds the end of the entries itself. With a length of 0 the data pointer may be null.
  ASSERT_TRUE(append_entry(library, "TEXT", 0, 0, nullptr));
  EXPECT_EQ(on_file(), sample::build_library({{"PDRV", 0xFFFFFFFE, data}, {"TEXT", 0, {}}}));
  EntryHeader found;
  EXPECT_TRUE(find_entry(library, "PDRV", 0xFFFFFFFE, found));
}

TEST_F(EditLibrary, AppendRefusesTheReservedIdAndWritesNothing) {
  const Bytes before = sample::build_library({{"GRAF", 1, pattern(3)}});
  ASSERT_NE(open_bytes(before), 0);
  const Bytes data = pattern(3);
  // Restarts the count of file calls without making one fail, so the 0 below shows that the id is
  // refused before the file is even read.
  fail_file_call_at(0, FileFault::error);
  EXPECT_FALSE(append_entry(library, "GRAF", reserved_entry_id, 3, data.data()));
  EXPECT_EQ(file_calls(), 0u);
  EXPECT_EQ(on_file(), before);
}

// Append does not look for an entry of the same type and id; the newer one stays hidden behind the
// older until that is removed.
TEST_F(EditLibrary, AppendTwiceGivesTwoEntriesAndTheFirstIsFound) {
  ASSERT_NE(open_bytes(sample::build_library({})), 0);
  const Bytes one = pattern(2, 1);
  const Bytes two = pattern(2, 9);
  ASSERT_TRUE(append_entry(library, "GRAF", 255, 2, one.data()));
  ASSERT_TRUE(append_entry(library, "GRAF", 255, 2, two.data()));
  EXPECT_EQ(walk_ids(library), (std::vector<std::uint32_t>{255, 255}));
  EntryHeader found;
  ASSERT_TRUE(find_entry(library, "GRAF", 255, found));
  Bytes data(2);
  ASSERT_TRUE(read_exact(data.data(), library, 2));
  EXPECT_EQ(data, one);
}

// After removing an entry of full size 30, an append of 20 leaves 10 leftover bytes and one of
// 50 grows the file by 20.
TEST_F(EditLibrary, AppendWritesOverLeftoversAndGrowsOnlyPastTheOldEnd) {
  // The entries lie at 75 (25 bytes) and 100 (30 bytes), and the file ends at 130. Removing the
  // last one moves nothing, so the new entry starts at 100: with 10 data bytes it ends at 120,
  // with 40 at 150.
  const std::vector<SampleEntry> entries = {{"TEXT", 1, pattern(15)}, {"GRAF", 255, pattern(20)}};
  const Bytes before = sample::build_library(entries);
  struct Case {
    std::uint16_t length;
    std::size_t size;
  };
  for (const Case c : {Case{10, before.size()}, Case{40, before.size() + 20}}) {
    SCOPED_TRACE(c.length);
    ASSERT_NE(open_bytes(before), 0);
    ASSERT_TRUE(remove_entry(library, entry_named("GRAF", 255)));
    // Kept because the bytes behind a shorter new entry, 120 to 129, must still be those the
    // removal left there.
    const Bytes removed = on_file();
    const Bytes data = pattern(c.length, 77);
    ASSERT_TRUE(append_entry(library, "PDRV", 0, c.length, data.data()));
    const Bytes after = on_file();
    ASSERT_EQ(after.size(), c.size);
    const Bytes rebuilt = sample::build_library({entries[0], {"PDRV", 0, data}});
    // Only the front is compared, since the file may be longer than a freshly built library by the
    // leftovers.
    EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), after.begin()));
    EXPECT_TRUE(
        std::equal(after.begin() + rebuilt.size(), after.end(), removed.begin() + rebuilt.size()));
    EXPECT_EQ(walk_ids(library), (std::vector<std::uint32_t>{1, 0}));
    close_library(library);
    library = 0; // closed here, so the fixture does not close it again
  }
}

TEST_F(EditLibrary, HeaderIsWrittenBackWhole) {
  Bytes before = sample::build_library({{"TEXT", 1, pattern(4)}});
  // Gives bytes 8 to 72 differing values, 247 down to 183, so that one lost, zeroed or shifted on
  // the way through a header rewrite would show. The first 8 bytes and the count stay as built.
  for (int i = 8; i < 73; ++i) {
    before[i] = static_cast<std::uint8_t>(255 - i);
  }
  ASSERT_NE(open_bytes(before), 0);
  // Both edits rewrite the header, taking the count from 1 to 2 and back to 1.
  ASSERT_TRUE(append_entry(library, "TEXT", 2, 0, nullptr));
  ASSERT_TRUE(remove_entry(library, entry_named("TEXT", 1)));
  const Bytes after = on_file();
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 73, after.begin()));
  EXPECT_EQ(count_of(after), 1u);
  LibraryHeader header;
  ASSERT_TRUE(read_library_header(header, library));
  // One entry is in the file, but the header is written with the count it is given, without a
  // check against the entries.
  header.count = 9;
  ASSERT_TRUE(write_library_header(header, library));
  EXPECT_EQ(file_tell(library), 75u);
  EXPECT_EQ(count_of(on_file()), 9u);
}

TEST_F(EditLibrary, AppendToAFullLibraryWritesNothing) {
  // 65535 is the most a 16-bit count can hold; one more entry would wrap it to 0 and make the
  // library look empty.
  const std::vector<SampleEntry> full(65535, SampleEntry{"TEXT", 1, {}});
  const Bytes before = sample::build_library(full);
  ASSERT_EQ(count_of(before), 65535u);
  ASSERT_NE(open_bytes(before), 0);
  EXPECT_FALSE(append_entry(library, "TEXT", 2, 0, nullptr));
  EXPECT_EQ(on_file(), before);
  // All the entries share one type and id, so this removes just the first and brings the count to
  // 65534, which leaves room for exactly one append.
  ASSERT_TRUE(remove_entry(library, entry_named("TEXT", 1)));
  EXPECT_TRUE(append_entry(library, "TEXT", 2, 0, nullptr));
  EXPECT_EQ(count_of(on_file()), 65535u);
}

} // namespace
} // namespace ptm::test
