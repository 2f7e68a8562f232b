// The layout of the journal PTMINSTL.JNL (journal_format.cpp): the checksum, the pieces a file's
// state is told by, the shapes of the edits a journal may hold, writing one, and reading one
// back a part at a time (its head first, so that nothing larger than its shape allows is read
// through), for the journal's life in journal.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reslib/journal.h"

namespace ptm {

// The most bytes of a target's name a journal holds (an 8.3 name).
constexpr std::size_t journal_name_room = 12;
// The pieces a file's state is checked and written by: 4096 bytes aligned at absolute offsets
// of the file, the first piece of a range running from its offset to the next boundary.
constexpr std::uint32_t journal_piece = 4096;
// The most bytes one copy moves (fifteen whole pieces), and the room a copy needs: the bytes
// before and the bytes after side by side.
constexpr std::uint32_t journal_span = 15 * journal_piece;
constexpr std::size_t journal_copy_room = 2 * std::size_t{journal_span};

// A running checksum: four lanes of 64 bits, each taking every fourth 8-byte word, multiplied
// and rotated so that a word out of place or a piece missing changes the result; the bytes short
// of a whole 32-byte block wait in `pending`.
struct JournalChecksum {
  std::array<std::uint64_t, 4> lanes = {0x243F6A8885A308D3, 0x13198A2E03707344, 0xA4093822299F31D0,
                                        0x082EFA98EC4E6C89};
  std::uint64_t total = 0;
  std::array<std::uint8_t, 32> pending{};
  std::size_t pending_count = 0;
};
// Adds `count` bytes to the checksum.
void checksum_add(JournalChecksum& sum, const std::uint8_t* bytes, std::size_t count);
// Returns the checksum of the bytes added so far.
std::uint64_t checksum_value(const JournalChecksum& sum);

// Returns the end of the piece that starts at `at` in a range that ends at `range_end`.
std::uint32_t piece_end(std::uint32_t at, std::uint32_t range_end);
// Returns how many pieces `range` has (0 for an empty one).
std::size_t pieces_of(const ByteRange& range);

// One range as a journal holds it.
struct SavedRange {
  ByteRange range;
  std::uint64_t at = 0;        // where its saved bytes lie in the journal
  std::size_t first_piece = 0; // the number of its first piece among the journal's pieces
};

// The head of a journal: what it says of itself, read before anything else of it.
struct JournalHead {
  std::uint8_t version = 0;     // 1 (no identity, no piece checksums) or 2
  std::string name;             // the target's name as written
  const char* target = nullptr; // its canonical name; nullptr for a name no journal may hold
  std::uint64_t device = 0;     // the target's at the edit's start (version 2)
  std::uint64_t inode = 0;
  std::uint32_t length = 0; // the target's length before the edit
  std::array<SavedRange, journal_range_limit> ranges{};
  std::size_t range_count = 0;
  std::size_t piece_count = 0;
  std::uint64_t sums_at = 0;  // where the piece checksums lie (version 2)
  std::uint64_t size = 0;     // the journal's size when it is whole
  std::uint64_t head_sum = 0; // the head's own checksum (version 2): it seeds the body's
  bool consistent = false;    // every range lies inside the length
};

// How reading a part of a journal went.
enum class JournalReading : std::uint8_t {
  complete,    // every field and the checksum hold
  not_journal, // it does not begin with a journal's magic
  torn,        // cut short, or a checksum that fails
  unreadable   // a read failed: nothing is known
};

// The most bytes the head of a journal of version 2 has: a crash while it is written, which is
// the first write of the journal and synced by itself, leaves no more than this.
constexpr std::uint64_t journal_head_room = 116;

// Who the target of an edit is, as a journal records it.
struct JournalSubject {
  const char* name = nullptr; // the target's name, as the caller gave it
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t length = 0; // its length now, before the edit
};

// Returns the canonical name of the journal target `name` (PTM.EXE or PTM.RES, in any case), or
// nullptr for a file no journal may name.
const char* journal_target_named(std::string_view name);
// Tells whether `head` has the shape an edit of its target makes, beside a target of
// `size_now` bytes: PTM.RES its 75-byte header and one tail to the original length; PTM.EXE one
// range inside the configuration block, its original length reaching into the block; neither
// ever shorter now than before.
bool journal_shape_fits(const JournalHead& head, std::uint64_t size_now);

// Writes the whole journal into the new, empty `file` for `subject`: its head, synced by itself
// (a journal that is not empty then begins with it), then each of `ranges` cut at the length
// with its bytes read from `target` now and the checksums of every piece before and after the
// edit (`result` tells the after), through `buffer` of journal_copy_room bytes. False when a
// read came up short, a write or the sync failed, `result` could not tell, or there was no
// memory for the checksums.
bool write_journal_file(FileHandle file, const JournalSubject& subject, FileHandle target,
                        const ByteRange* ranges, std::size_t range_count, const EditResult& result,
                        std::uint8_t* buffer);

// Reads the head of the journal `file` of `size` bytes (at least 8): its magic, then the head of
// version 2 with its checksum, or the header of version 1 and its range headers (found by
// seeking, not by reading the saved bytes). Complete when the head holds: its fields are then
// in `head` (of version 1 not yet checked by a checksum); its version is known from the magic
// whatever else it returns.
JournalReading read_journal_head(FileHandle file, std::uint64_t size, JournalHead& head);
// Reads the piece checksums of the version 2 journal `file` of `size` bytes into `sums` (two
// words a piece: before, after) through `buffer` and checks their checksum.
JournalReading read_journal_sums(FileHandle file, std::uint64_t size, const JournalHead& head,
                                 std::uint64_t* sums, std::uint8_t* buffer);
// Reads the saved bytes of `file` through, checking its checksum, through `buffer` (of
// journal_copy_room bytes); each range's bytes are copied into `saved`, one after another, when
// it is given.
JournalReading check_journal_body(FileHandle file, const JournalHead& head, std::uint8_t* buffer,
                                  std::uint8_t* saved);

// Test seam: writes the checksums the journal of `size` bytes at `bytes` (version 1 or 2) holds
// as far as its layout can be read, so tests and fuzzing can make journals with any fields.
void seal_journal(std::uint8_t* bytes, std::size_t size);

} // namespace ptm
