// The single-pass replacement against the operations it stands for: over a table of libraries,
// taking out every copy and appending one entry in one pass leaves byte for byte what
// remove_entry_within, once for each copy, and append_entry leave; what the plan says the edit
// leaves is that too before anything is written; and the pass writes each piece of the file
// once, in one write, front to back, the header last.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reslib/library_format.h"
#include "reslib/library_replace.h"
#include "support/library_files.h"

namespace ptm::test {
namespace {

// The entries an edit takes out: of `type`, and of `id` where it is given (else any id).
struct Copies {
  std::string type;
  std::optional<std::uint32_t> id;
};

// One library and the replacement made in it.
struct Case {
  const char* what;
  std::vector<SampleEntry> entries;
  Bytes leftovers;                  // bytes behind the entry area
  Copies copies;                    // what is taken out
  std::optional<SampleEntry> fresh; // what is appended; nothing for "None"
};

// Finds the first entry `copies` names; true with the position at its data.
bool find_copy(LibraryHandle library, const Copies& copies, EntryHeader& found) {
  return copies.id ? find_entry(library, copies.type.c_str(), *copies.id, found)
                   : find_nth_entry(library, copies.type.c_str(), 0, found);
}

// What a walk over a library found: its copies and where its entry area ends.
struct Walked {
  const Copies* copies;
  std::vector<ByteRange> found;
};

// Notes `entry` when it is one of the copies.
int note_copy(const EntryHeader& entry, LibraryHandle library, std::uint16_t, void* context) {
  Walked& walked = *static_cast<Walked*>(context);
  const bool type =
      std::equal(walked.copies->type.begin(), walked.copies->type.end(), entry.type.begin());
  if (type && (!walked.copies->id || *walked.copies->id == entry.id)) {
    walked.found.push_back(
        {file_tell(library) - entry_header_size, std::uint32_t{entry_header_size} + entry.length});
  }
  return 1;
}

class LibraryReplace : public LibraryFile {
protected:
  // The library bytes of `c` before the edit.
  static Bytes before_of(const Case& c) {
    Bytes bytes = sample::build_library(c.entries);
    bytes.insert(bytes.end(), c.leftovers.begin(), c.leftovers.end());
    return bytes;
  }

  // Runs the old operations on `before`: every copy removed within the file's length, first to
  // last, then the append; returns the bytes left.
  Bytes by_the_operations(const Case& c, const Bytes& before) {
    EXPECT_NE(open_bytes(before), 0);
    const std::uint32_t end = file_length(library);
    EntryHeader found;
    while (find_copy(library, c.copies, found)) {
      EXPECT_TRUE(remove_entry_within(library, found, end));
    }
    if (c.fresh) {
      EXPECT_TRUE(append_entry(library, c.fresh->type.c_str(), c.fresh->id,
                               static_cast<std::uint16_t>(c.fresh->data.size()),
                               c.fresh->data.data()));
    }
    close_library(library);
    library = 0;
    return on_file();
  }

  // Walks `before` and plans the replacement of `c` in it; the copies are kept in `walked`.
  bool plan(const Case& c, const Bytes& before, Walked& walked, LibraryReplacement& replacement) {
    EXPECT_NE(open_bytes(before), 0);
    walked.copies = &c.copies;
    if (!for_each_entry(library, note_copy, &walked)) {
      return false;
    }
    const std::uint32_t area_end = file_tell(library);
    return plan_replacement(library, file_length(library), area_end, walked.found.data(),
                            walked.found.size(), c.fresh ? c.fresh->type.c_str() : nullptr,
                            c.fresh ? c.fresh->id : 0,
                            c.fresh ? static_cast<std::uint16_t>(c.fresh->data.size()) : 0,
                            c.fresh ? c.fresh->data.data() : nullptr, replacement);
  }
};

const Bytes big = pattern(9000, 7);

const Case cases[] = {
    {"one copy first, the same size again",
     {{"GRAF", 255, pattern(40)}, {"TEXT", 1, pattern(13, 9)}, {"PICT", 2, pattern(64, 3)}},
     {},
     {"GRAF", 255},
     SampleEntry{"GRAF", 255, pattern(40, 200)}},
    {"one copy in the middle, the file grows",
     {{"TEXT", 1, pattern(13, 9)}, {"GRAF", 255, pattern(40)}, {"PICT", 2, pattern(64, 3)}},
     {},
     {"GRAF", 255},
     SampleEntry{"GRAF", 255, pattern(300, 200)}},
    {"one copy last, the new one smaller",
     {{"TEXT", 1, pattern(13, 9)}, {"PICT", 2, pattern(64, 3)}, {"GRAF", 255, pattern(140)}},
     {},
     {"GRAF", 255},
     SampleEntry{"GRAF", 255, pattern(20, 200)}},
    {"two copies, first and last",
     {{"GRAF", 255, pattern(40)}, {"TEXT", 1, pattern(13, 9)}, {"GRAF", 255, pattern(90, 50)}},
     {},
     {"GRAF", 255},
     SampleEntry{"GRAF", 255, pattern(30, 200)}},
    {"three copies, first, middle and last, the new one larger than all",
     {{"GRAF", 255, pattern(40)},
      {"TEXT", 1, pattern(13, 9)},
      {"GRAF", 255, pattern(20, 50)},
      {"PICT", 2, pattern(64, 3)},
      {"GRAF", 255, pattern(10, 80)}},
     {},
     {"GRAF", 255},
     SampleEntry{"GRAF", 255, pattern(500, 200)}},
    {"two copies side by side",
     {{"TEXT", 1, pattern(13, 9)},
      {"GRAF", 255, pattern(40)},
      {"GRAF", 255, pattern(30, 70)},
      {"PICT", 2, pattern(64, 3)}},
     {},
     {"GRAF", 255},
     SampleEntry{"GRAF", 255, pattern(35, 200)}},
    {"leftovers behind the entry area",
     {{"TEXT", 1, pattern(13, 9)}, {"GRAF", 255, pattern(40)}, {"PICT", 2, pattern(64, 3)}},
     pattern(57, 150),
     {"GRAF", 255},
     SampleEntry{"GRAF", 255, pattern(70, 200)}},
    {"leftovers longer than the new entry",
     {{"GRAF", 255, pattern(40)}, {"PICT", 2, pattern(64, 3)}},
     pattern(500, 150),
     {"GRAF", 255},
     SampleEntry{"GRAF", 255, pattern(10, 200)}},
    {"zero-length entries",
     {{"TEXT", 1, {}}, {"GRAF", 255, {}}, {"TEXT", 2, {}}, {"GRAF", 255, pattern(5)}},
     {},
     {"GRAF", 255},
     SampleEntry{"GRAF", 255, {}}},
    {"None, one copy",
     {{"TEXT", 1, pattern(13, 9)}, {"GRAF", 255, pattern(40)}, {"PICT", 2, pattern(64, 3)}},
     {},
     {"GRAF", 255},
     std::nullopt},
    {"None, two copies and leftovers",
     {{"GRAF", 255, pattern(40)}, {"TEXT", 1, pattern(13, 9)}, {"GRAF", 255, pattern(90, 50)}},
     pattern(33, 150),
     {"GRAF", 255},
     std::nullopt},
    {"none installed, appended at the end of the file",
     {{"TEXT", 1, pattern(13, 9)}, {"PICT", 2, pattern(64, 3)}},
     {},
     {"GRAF", 255},
     SampleEntry{"GRAF", 255, pattern(40, 200)}},
    {"none installed, appended over leftovers",
     {{"TEXT", 1, pattern(13, 9)}},
     pattern(100, 150),
     {"GRAF", 255},
     SampleEntry{"GRAF", 255, pattern(40, 200)}},
    {"printer copies of any id",
     {{"PDRV", 7, pattern(60)}, {"TEXT", 1, pattern(13, 9)}, {"PDRV", 0, pattern(25, 90)}},
     {},
     {"PDRV", std::nullopt},
     SampleEntry{"PDRV", 0, pattern(45, 200)}},
    {"over many pieces, the copy first",
     {{"GRAF", 255, big}, {"PICT", 1, pattern(30000, 1)}, {"PICT", 2, pattern(12000, 2)}},
     pattern(5000, 9),
     {"GRAF", 255},
     SampleEntry{"GRAF", 255, pattern(4100, 200)}},
    {"over many pieces, copies apart",
     {{"PICT", 1, pattern(5000, 1)},
      {"GRAF", 255, big},
      {"PICT", 2, pattern(20000, 2)},
      {"GRAF", 255, pattern(3000, 4)},
      {"PICT", 3, pattern(7000, 3)}},
     {},
     {"GRAF", 255},
     SampleEntry{"GRAF", 255, pattern(65000, 200)}},
};

// The table: the single pass leaves what the operations leave, and the plan tells it before
// anything is written.
TEST_F(LibraryReplace, LeavesWhatTheRemovalsAndTheAppendLeave) {
  int differ = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = before_of(c);
    const Bytes expected = by_the_operations(c, before);
    ASSERT_FALSE(HasFailure());
    Walked walked;
    LibraryReplacement replacement;
    ASSERT_TRUE(plan(c, before, walked, replacement));
    EXPECT_EQ(replacement.new_end, expected.size());
    Bytes told(replacement.new_end);
    ASSERT_TRUE(replacement_bytes(replacement, library, 0, told.data(), replacement.new_end));
    EXPECT_EQ(on_file(), before) << "telling wrote";
    EXPECT_EQ(told, expected);
    ASSERT_TRUE(write_replacement(replacement, library));
    differ += on_file() != expected;
    EXPECT_EQ(on_file(), expected);
    close_library(library);
    library = 0;
  }
  EXPECT_EQ(differ, 0) << "of " << std::size(cases);
}

// The pass writes the tail once, a piece at a time in increasing order, each piece (4096 bytes
// aligned at absolute offsets) in exactly one write, syncs, then writes the header and syncs.
TEST_F(LibraryReplace, WritesEachPieceOnceInOneWriteFrontToBackTheHeaderLast) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = before_of(c);
    Walked walked;
    LibraryReplacement replacement;
    ASSERT_TRUE(plan(c, before, walked, replacement));
    std::vector<FileEvent> events;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    watch_file_writes([&](const FileEvent& e) {
      events.push_back(e);
      if (e.kind == FileEventKind::write) {
        writes.emplace_back(e.offset, e.count);
      }
    });
    ASSERT_TRUE(write_replacement(replacement, library));
    watch_file_writes({});
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.back().kind, FileEventKind::sync);
    EXPECT_EQ(events[events.size() - 2].kind, FileEventKind::write);
    EXPECT_EQ(writes.back(), std::make_pair(0u, 75u));
    EXPECT_EQ(events[events.size() - 3].kind, FileEventKind::sync);
    writes.pop_back();
    std::uint32_t at = replacement.first_write;
    for (const auto& [offset, count] : writes) {
      EXPECT_EQ(offset, at);
      EXPECT_EQ(offset / 4096, (offset + count - 1) / 4096) << offset << "+" << count;
      EXPECT_TRUE(offset + count == replacement.new_end || (offset + count) % 4096 == 0);
      at = offset + count;
    }
    EXPECT_EQ(at, replacement.new_end);
    close_library(library);
    library = 0;
  }
}

// A plan the library does not allow is refused before anything is read or written: copies out
// of order or overlapping, one outside the entry area, more copies than entries, the reserved
// id, an entry area past the end of the file.
TEST_F(LibraryReplace, RefusesAPlanTheLibraryDoesNotAllow) {
  const Bytes before = sample::build_library(
      {{"TEXT", 1, pattern(13)}, {"GRAF", 255, pattern(40)}, {"PICT", 2, pattern(64)}});
  ASSERT_NE(open_bytes(before), 0);
  const std::uint32_t end = static_cast<std::uint32_t>(before.size());
  const std::uint32_t graf = 75 + 23;
  const struct {
    const char* what;
    std::vector<ByteRange> removed;
    std::uint32_t area_end;
    std::uint32_t id;
  } refused[] = {
      {"out of order", {{graf, 50}, {75, 23}}, end, 255},
      {"overlapping", {{75, 30}, {graf, 50}}, end, 255},
      {"outside the entry area", {{graf, 50}}, graf + 20, 255},
      {"inside the header", {{70, 20}}, end, 255},
      {"more copies than entries", {{75, 10}, {85, 10}, {95, 10}, {105, 10}}, end, 255},
      {"the reserved id", {{graf, 50}}, end, reserved_entry_id},
      {"an area past the end", {{graf, 50}}, end + 1, 255},
  };
  const Bytes data = pattern(10);
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    LibraryReplacement replacement;
    EXPECT_FALSE(plan_replacement(library, end, c.area_end, c.removed.data(), c.removed.size(),
                                  "GRAF", c.id, 10, data.data(), replacement));
  }
  EXPECT_EQ(on_file(), before);
}

} // namespace
} // namespace ptm::test
