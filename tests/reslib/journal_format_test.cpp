// The layout of the journal (journal_format) on its own: the checksum, the pieces, the names a
// journal may hold, the shapes of an edit, and a journal written and read back part by part,
// whole, cut short, or no journal at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "reslib/journal.h"
#include "reslib/journal_format.h"
#include "support/library_files.h"

namespace ptm::test {
namespace {

// A checksum taken in parts of any size is the checksum of the whole; a word out of place
// changes it.
TEST(JournalFormat, TheChecksumIsOfTheBytesNotOfTheParts) {
  const Bytes bytes = pattern(1000, 7);
  const std::uint64_t whole = journal_checksum(bytes.data(), bytes.size());
  for (const std::size_t part : {1u, 7u, 32u, 33u, 999u}) {
    JournalChecksum sum;
    for (std::size_t at = 0; at < bytes.size(); at += part) {
      checksum_add(sum, bytes.data() + at, std::min(part, bytes.size() - at));
    }
    EXPECT_EQ(checksum_value(sum), whole) << part;
  }
  Bytes swapped = bytes;
  std::swap_ranges(swapped.begin(), swapped.begin() + 8, swapped.begin() + 8);
  EXPECT_NE(journal_checksum(swapped.data(), swapped.size()), whole);
  EXPECT_NE(journal_checksum(bytes.data(), bytes.size() - 1), whole);
}

// Pieces are 4096 bytes aligned at the file's offsets, the first of a range running to the next
// boundary.
TEST(JournalFormat, PiecesAreAlignedAtTheFilesOffsets) {
  const struct {
    std::uint32_t at, range_end, end;
  } ends[] = {{0, 75, 75}, {200, 9000, 4096}, {4096, 9000, 8192}, {8192, 9000, 9000}};
  for (const auto& c : ends) {
    EXPECT_EQ(piece_end(c.at, c.range_end), c.end) << c.at << " " << c.range_end;
  }
  const struct {
    ByteRange range;
    std::size_t pieces;
  } counts[] = {{{0, 0}, 0}, {{0, 75}, 1}, {{200, 8800}, 3}, {{4095, 2}, 2}, {{4096, 4096}, 1}};
  for (const auto& c : counts) {
    EXPECT_EQ(pieces_of(c.range), c.pieces) << c.range.offset << "+" << c.range.length;
  }
}

// A journal names PTM.EXE or PTM.RES in any case, and nothing else.
TEST(JournalFormat, OnlyTheTwoTargetsMayBeNamed) {
  const struct {
    const char* name;
    const char* canonical;
  } cases[] = {{"PTM.RES", "PTM.RES"},  {"ptm.exe", "PTM.EXE"}, {"Ptm.Res", "PTM.RES"},
               {"PTMDRV.RES", nullptr}, {"PTM.RES ", nullptr},  {"", nullptr}};
  for (const auto& c : cases) {
    const char* named = journal_target_named(c.name);
    EXPECT_EQ(named == nullptr ? std::string("none") : std::string(named),
              c.canonical == nullptr ? std::string("none") : std::string(c.canonical))
        << c.name;
  }
}

// What write_journal_file writes, read back: the head with the ranges cut at the file's length
// and the shape of an edit of PTM.RES, the sums of each piece, and the saved bytes; the same
// journal cut short still tells its whole size, one changed fails the body's checksum; a file of
// other bytes is no journal.
TEST(JournalFormat, AJournalWrittenReadsBackPartByPart) {
  TempDir dir;
  const Bytes file = sample::build_library({{"TEXT", 1, pattern(13, 9)},
                                            {"GRAF", 255, pattern(3000, 40)},
                                            {"PICT", 2, pattern(6000, 3)}});
  const auto length = static_cast<std::uint32_t>(file.size());
  ASSERT_TRUE(sample::write_file("PTM.RES", file));
  const FileHandle target = file_open("PTM.RES");
  ASSERT_NE(target, 0);
  const ByteRange ranges[] = {{0, 75}, {200, length}}; // the tail cut at the file's end
  const FileHandle written = file_create("J");
  ASSERT_NE(written, 0);
  std::vector<std::uint8_t> buffer(journal_copy_room);
  const JournalSubject subject{"ptm.res", 11, 22, length};
  EXPECT_TRUE(write_journal_file(written, subject, target, ranges, 2, EditResult{}, buffer.data()));
  EXPECT_EQ(file_close(written), 0);
  file_close(target);
  const Bytes journal = sample::read_file("J");

  const FileHandle read = file_open_reading("J");
  ASSERT_NE(read, 0);
  JournalHead head;
  ASSERT_EQ(read_journal_head(read, journal.size(), head), JournalReading::complete);
  EXPECT_EQ(head.version, 2);
  EXPECT_EQ(std::string(head.target), "PTM.RES");
  EXPECT_EQ(head.device, 11u);
  EXPECT_EQ(head.inode, 22u);
  EXPECT_EQ(head.length, length);
  ASSERT_EQ(head.range_count, 2u);
  EXPECT_EQ(head.ranges[1].range.offset, 200u);
  EXPECT_EQ(head.ranges[1].range.length, length - 200);
  EXPECT_EQ(head.size, journal.size());
  EXPECT_EQ(head.piece_count, 1 + pieces_of({200, length - 200}));
  EXPECT_TRUE(journal_shape_fits(head, length));
  EXPECT_TRUE(journal_shape_fits(head, length + 10));
  EXPECT_FALSE(journal_shape_fits(head, length - 1)); // an edit never leaves it shorter

  // With no fill the edit leaves every piece as it is: after is before.
  std::vector<std::uint64_t> sums(2 * head.piece_count);
  ASSERT_EQ(read_journal_sums(read, journal.size(), head, sums.data(), buffer.data()),
            JournalReading::complete);
  EXPECT_EQ(sums[0], journal_checksum(file.data(), 75));
  EXPECT_EQ(sums[1], sums[0]);
  EXPECT_EQ(sums[2], journal_checksum(file.data() + 200, 4096 - 200));

  Bytes saved(75 + length - 200);
  ASSERT_EQ(check_journal_body(read, head, buffer.data(), saved.data()), JournalReading::complete);
  Bytes expected(file.begin(), file.begin() + 75);
  expected.insert(expected.end(), file.begin() + 200, file.end());
  EXPECT_EQ(saved, expected);
  file_close(read);

  // Cut short, it still tells its whole size by its head; a byte of the body changed, the body
  // fails its checksum.
  ASSERT_TRUE(sample::write_file("CUT", Bytes(journal.begin(), journal.end() - 1)));
  const FileHandle cut = file_open_reading("CUT");
  ASSERT_NE(cut, 0);
  JournalHead cut_head;
  EXPECT_EQ(read_journal_head(cut, journal.size() - 1, cut_head), JournalReading::complete);
  EXPECT_EQ(cut_head.size, journal.size());
  file_close(cut);
  Bytes changed = journal;
  changed[changed.size() - 9] ^= 1; // the last saved byte, before the body's checksum
  ASSERT_TRUE(sample::write_file("CHANGED", changed));
  const FileHandle torn = file_open_reading("CHANGED");
  ASSERT_NE(torn, 0);
  JournalHead torn_head;
  ASSERT_EQ(read_journal_head(torn, changed.size(), torn_head), JournalReading::complete);
  EXPECT_EQ(check_journal_body(torn, torn_head, buffer.data(), nullptr), JournalReading::torn);
  file_close(torn);

  ASSERT_TRUE(sample::write_file("OTHER", pattern(200, 'P')));
  const FileHandle other = file_open_reading("OTHER");
  ASSERT_NE(other, 0);
  JournalHead other_head;
  EXPECT_EQ(read_journal_head(other, 200, other_head), JournalReading::not_journal);
  file_close(other);
}

} // namespace
} // namespace ptm::test
