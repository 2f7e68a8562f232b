// Opening, searching and walking libraries: the format's corner cases and where each operation
// leaves the position.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "support/library_files.h"

namespace ptm::test {
namespace {

using ReadLibrary = LibraryFile;

// What a recording visitor saw and how it behaves.
struct Visits {
  std::vector<std::uint32_t> ids;
  std::vector<std::uint16_t> indexes;
  std::vector<std::uint32_t> positions; // at the call
  std::vector<Bytes> first_bytes;       // the first data byte when there is one
  int read_mode = 0;                    // 0 nothing, 1 half, 2 all, 3 beyond the data
  int stop_at = -1;                     // index for which it returns 0
};

// Records the call, reads as told, and stops at the chosen index.
int record(const EntryHeader& entry, LibraryHandle library, std::uint16_t index, void* context) {
  Visits& visits = *static_cast<Visits*>(context);
  visits.ids.push_back(entry.id);
  visits.indexes.push_back(index);
  visits.positions.push_back(file_tell(library));
  Bytes first(1, 0);
  if (entry.length > 0) {
    read_exact(first.data(), library, 1);
    file_seek(library, -1, seek_from_current);
  }
  visits.first_bytes.push_back(first);
  const std::uint16_t wanted[] = {0, static_cast<std::uint16_t>(entry.length / 2), entry.length,
                                  static_cast<std::uint16_t>(entry.length + 40)};
  Bytes buffer(wanted[visits.read_mode] + 1);
  read_exact(buffer.data(), library, wanted[visits.read_mode]);
  return index == visits.stop_at ? 0 : 1;
}

const std::vector<SampleEntry> mixed = {
    {"TEXT", 3, pattern(12, 10)}, {"PDRV", 7, pattern(5, 50)},  {"GRAF", 255, pattern(30, 90)},
    {"PDRV", 0, pattern(0)},      {"GRAF", 9, pattern(7, 200)},
};

TEST_F(ReadLibrary, EmptyLibraryOf75BytesIsValid) {
  ASSERT_NE(open_bytes(sample::build_library({})), 0);
  EXPECT_EQ(file_tell(library), 75u);
  EntryHeader untouched = entry_named("ABCD", 42);
  untouched.length = 17;
  EntryHeader found = untouched;
  EXPECT_FALSE(find_entry(library, "ABCD", 42, found));
  EXPECT_FALSE(find_nth_entry(library, "ABCD", 0, found));
  EXPECT_EQ(std::memcmp(&found.type, &untouched.type, 4), 0);
  EXPECT_EQ(found.id, 42u);
  EXPECT_EQ(found.length, 17u);
  Visits visits;
  EXPECT_TRUE(for_each_entry(library, record, &visits));
  EXPECT_TRUE(visits.ids.empty());
  EXPECT_EQ(file_tell(library), 75u);
}

struct RefusedCase {
  const char* what;
  Bytes bytes;
};

// Every file that is not a library is refused and left closed.
TEST_F(ReadLibrary, OpenRefusesWhatIsNoLibrary) {
  Bytes short_one = sample::build_library({});
  short_one.resize(74);
  Bytes wrong_case = sample::build_library({{"TEXT", 1, pattern(4)}});
  wrong_case[7] = 'c';
  Bytes first_letter = sample::build_library({});
  first_letter[0] = 'q';
  const RefusedCase cases[] = {{"74 bytes", short_one},
                               {"last letter lower case", wrong_case},
                               {"first letter lower case", first_letter},
                               {"empty file", {}}};
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = open_descriptors();
    EXPECT_EQ(open_bytes(c.bytes), 0);
    EXPECT_EQ(open_descriptors(), before);
  }
  EXPECT_EQ(open_library(dir.file("MISSING.RES").c_str()), 0);
  EXPECT_EQ(open_library(dir.path.c_str()), 0); // a directory cannot be opened for writing
}

TEST_F(ReadLibrary, OpenNeitherCreatesNorTruncates) {
  EXPECT_EQ(open_library(path.c_str()), 0);
  EXPECT_TRUE(sample::read_file(path).empty());
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  const Bytes bytes = sample::build_library({{"TEXT", 1, pattern(9)}});
  ASSERT_NE(open_bytes(bytes), 0);
  EXPECT_EQ(on_file(), bytes);
}

// A file that grants write access to nobody counts as absent, even for reading only, and for
// root as well, whose open would succeed.
TEST_F(ReadLibrary, OpenRefusesFileThatNobodyMayWrite) {
  const struct {
    mode_t mode;
    bool opens;
  } cases[] = {{0444, false}, {0400, false}, {0555, false}, {0644, true}, {0666, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode);
    ASSERT_TRUE(sample::write_file(path, sample::build_library({})));
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const int before = open_descriptors();
    const LibraryHandle opened = open_library(path.c_str());
    EXPECT_EQ(opened != 0, c.opens);
    if (opened != 0) {
      close_library(opened);
    }
    EXPECT_EQ(open_descriptors(), before);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  }
}

TEST_F(ReadLibrary, FindMatchesTypeAndAll32BitsOfId) {
  ASSERT_NE(open_bytes(sample::build_library({{"GRAF", 0x000100FF, pattern(3)},
                                              {"graf", 255, pattern(3)},
                                              {"GRAf", 255, pattern(3)}})),
            0);
  EntryHeader found;
  EXPECT_FALSE(find_entry(library, "GRAF", 255, found));
  EXPECT_TRUE(find_entry(library, "GRAF", 0x000100FF, found));
  EXPECT_TRUE(find_entry(library, "graf", 255, found));
  EXPECT_EQ(file_tell(library), 75u + 13 + 10);
}

TEST_F(ReadLibrary, FindReturnsFirstOfDuplicatesAtItsData) {
  ASSERT_NE(open_bytes(sample::build_library({{"TEXT", 1, pattern(4)},
                                              {"GRAF", 255, pattern(6, 100)},
                                              {"GRAF", 255, pattern(8, 200)}})),
            0);
  EntryHeader found;
  ASSERT_TRUE(find_entry(library, "GRAF", 255, found));
  EXPECT_EQ(found.length, 6u);
  EXPECT_EQ(file_tell(library), 75u + 14 + 10);
  Bytes data(6);
  ASSERT_TRUE(read_exact(data.data(), library, 6));
  EXPECT_EQ(data, pattern(6, 100));
}

TEST_F(ReadLibrary, FindNthNumbersOnlyEntriesOfTheType) {
  ASSERT_NE(open_bytes(sample::build_library(mixed)), 0);
  EntryHeader found;
  ASSERT_TRUE(find_nth_entry(library, "PDRV", 0, found));
  EXPECT_EQ(found.id, 7u);
  EXPECT_EQ(file_tell(library), 75u + 22 + 10);
  ASSERT_TRUE(find_nth_entry(library, "PDRV", 1, found));
  EXPECT_EQ(found.id, 0u);
  EXPECT_EQ(file_tell(library), 75u + 22 + 15 + 40 + 10);
  EXPECT_FALSE(find_nth_entry(library, "PDRV", 2, found));
  ASSERT_TRUE(find_nth_entry(library, "GRAF", 1, found));
  EXPECT_EQ(found.id, 9u);
}

// However much of the data a visitor reads, the next call comes at the next entry's data.
TEST_F(ReadLibrary, VisitorReadingAnyAmountDoesNotDisturbTheWalk) {
  ASSERT_NE(open_bytes(sample::build_library(mixed)), 0);
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    Visits visits;
    visits.read_mode = mode;
    ASSERT_TRUE(for_each_entry(library, record, &visits));
    EXPECT_EQ(visits.ids, (std::vector<std::uint32_t>{3, 7, 255, 0, 9}));
    EXPECT_EQ(visits.indexes, (std::vector<std::uint16_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(visits.positions, (std::vector<std::uint32_t>{85, 107, 122, 162, 172}));
    EXPECT_EQ(visits.first_bytes[2], Bytes{90});
    EXPECT_EQ(file_tell(library), 179u); // the end of the entry area
  }
}

TEST_F(ReadLibrary, VisitorReturningZeroStopsTheWalk) {
  ASSERT_NE(open_bytes(sample::build_library(mixed)), 0);
  Visits visits;
  visits.stop_at = 2;
  EXPECT_FALSE(for_each_entry(library, record, &visits));
  EXPECT_EQ(visits.indexes, (std::vector<std::uint16_t>{0, 1, 2}));
}

TEST_F(ReadLibrary, CountLargerThanTheEntriesPresentEndsInFalse) {
  ASSERT_NE(open_bytes(sample::build_library({mixed[0], mixed[1]}, 3)), 0);
  Visits visits;
  EXPECT_FALSE(for_each_entry(library, record, &visits));
  EXPECT_EQ(visits.ids, (std::vector<std::uint32_t>{3, 7}));
  EntryHeader found;
  EXPECT_FALSE(find_entry(library, "GRAF", 255, found));
  EXPECT_TRUE(find_entry(library, "PDRV", 7, found));
}

TEST_F(ReadLibrary, LengthRunningPastTheEndGivesShortData) {
  Bytes bytes = sample::build_library({mixed[0], {"GRAF", 255, pattern(30)}}, 3);
  bytes.resize(bytes.size() - 10);
  ASSERT_NE(open_bytes(bytes), 0);
  EntryHeader found;
  ASSERT_TRUE(find_entry(library, "GRAF", 255, found));
  Bytes data(30);
  EXPECT_FALSE(read_exact(data.data(), library, 30));
  Visits visits;
  EXPECT_FALSE(for_each_entry(library, record, &visits));
  EXPECT_EQ(visits.ids.size(), 2u);
}

// Bytes behind the entry area may look like entries; no walk reads them.
TEST_F(ReadLibrary, BytesBehindTheEntryAreaAreNeverRead) {
  Bytes bytes = sample::build_library({mixed[0], mixed[2], {"PDRV", 1, pattern(3)}}, 2);
  ASSERT_NE(open_bytes(bytes), 0);
  EntryHeader found;
  EXPECT_FALSE(find_entry(library, "PDRV", 1, found));
  EXPECT_FALSE(find_nth_entry(library, "PDRV", 0, found));
  Visits visits;
  EXPECT_TRUE(for_each_entry(library, record, &visits));
  EXPECT_EQ(visits.ids, (std::vector<std::uint32_t>{3, 255}));
  // The walk makes as many calls as over the same two entries with nothing behind them.
  fail_file_call_at(0, FileFault::error);
  EXPECT_TRUE(for_each_entry(library, record, &visits));
  const unsigned two_entries = file_calls();
  close_library(library);
  ASSERT_NE(open_bytes(sample::build_library({mixed[0], mixed[2]})), 0);
  fail_file_call_at(0, FileFault::error);
  EXPECT_TRUE(for_each_entry(library, record, &visits));
  EXPECT_EQ(file_calls(), two_entries);
}

// A search tells the entry that is not there (every counted entry passed) from a walk that broke
// off before it could know; the full walk says whether the end of the entry area is reached.
TEST_F(ReadLibrary, SearchesTellAbsentFromBrokenOff) {
  Bytes past_the_end = sample::build_library({mixed[0], {"GRAF", 255, pattern(30)}, mixed[1]});
  past_the_end.resize(past_the_end.size() - 16); // inside the GRAF data: no PDRV header after it
  const struct {
    const char* what;
    Bytes library;
    unsigned failing_call; // 0: none
    SearchEnd by_id;       // GRAF 255
    SearchEnd nth;         // the first PDRV
    SearchEnd missing;     // TEXT 99, which no library holds
    bool walks;
  } cases[] = {
      {"whole", sample::build_library(mixed), 0, SearchEnd::found, SearchEnd::found,
       SearchEnd::absent, true},
      {"empty", sample::build_library({}), 0, SearchEnd::absent, SearchEnd::absent,
       SearchEnd::absent, true},
      {"count one too high", sample::build_library({mixed[0], mixed[1]}, 3), 0,
       SearchEnd::broken_off, SearchEnd::found, SearchEnd::broken_off, false},
      {"an entry cut short", past_the_end, 0, SearchEnd::found, SearchEnd::broken_off,
       SearchEnd::broken_off, false},
      {"the header unreadable", sample::build_library(mixed), 2, SearchEnd::broken_off,
       SearchEnd::broken_off, SearchEnd::broken_off, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(open_bytes(c.library), 0);
    EntryHeader found;
    fail_file_call_at(c.failing_call, FileFault::error);
    EXPECT_EQ(search_entry(library, "GRAF", 255, found), c.by_id);
    fail_file_call_at(c.failing_call, FileFault::error);
    EXPECT_EQ(search_nth_entry(library, "PDRV", 0, found), c.nth);
    fail_file_call_at(c.failing_call, FileFault::error);
    EXPECT_EQ(search_entry(library, "TEXT", 99, found), c.missing);
    fail_file_call_at(c.failing_call, FileFault::error);
    EXPECT_EQ(walk_all_entries(library), c.walks);
    fail_file_call_at(0, FileFault::error);
    close_library(library);
    library = 0;
  }
}

TEST_F(ReadLibrary, HeaderAndExactReads) {
  const Bytes bytes = sample::build_library(mixed);
  ASSERT_NE(open_bytes(bytes), 0);
  file_seek(library, 100, seek_from_start);
  LibraryHeader header;
  ASSERT_TRUE(read_library_header(header, library));
  EXPECT_EQ(file_tell(library), 75u);
  EXPECT_EQ(header.count, 5u);
  EXPECT_EQ(std::memcmp(header.signature.data(), "QUORRSRC", 8), 0);
  EXPECT_TRUE(std::equal(header.reserved.begin(), header.reserved.end(), bytes.begin() + 8));
  Bytes buffer(4, 0xEE);
  EXPECT_TRUE(read_exact(buffer.data(), library, 0));
  EXPECT_EQ(file_tell(library), 75u);
  file_seek(library, static_cast<std::int32_t>(bytes.size() - 2), seek_from_start);
  EXPECT_FALSE(read_exact(buffer.data(), library, 4));
  EXPECT_EQ(buffer[0], bytes[bytes.size() - 2]); // what arrived stays in the buffer
  EXPECT_EQ(buffer[2], 0xEE);
}

} // namespace
} // namespace ptm::test
