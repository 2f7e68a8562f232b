// The layout of the journal PTMINSTL.JNL (journal_format.cpp): writing one, with its checksum,
// and reading one back with every field and the checksum checked, for the journal's life in
// journal.cpp.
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
// The bytes one piece of a copy moves, and the room a copy needs: a piece of the journal and a
// piece of the target side by side.
constexpr std::uint32_t journal_piece = 0xF000;
constexpr std::size_t journal_copy_room = 2 * std::size_t{journal_piece};

// One range as a complete journal holds it.
struct SavedRange {
  ByteRange range;
  std::uint32_t at = 0; // where its bytes lie in the journal
};

// What a complete journal holds.
struct JournalContents {
  std::string name;             // the target's name as written
  const char* target = nullptr; // its canonical name
  std::uint32_t length = 0;
  std::array<SavedRange, journal_range_limit> ranges{};
  std::size_t range_count = 0;
};

// How reading a journal went.
enum class JournalReading : std::uint8_t {
  complete,  // every field and the checksum hold
  torn,      // cut short, too long, a field no journal has, or a checksum that fails
  unreadable // a read failed: nothing is known
};

// Returns the canonical name of the journal target `name` (PTM.EXE or PTM.RES, in any case), or
// nullptr for a file no journal may name.
const char* journal_target_named(std::string_view name);
// Writes the whole journal into the new, empty `file`: the header for the target named `name`
// of `length` bytes, each of `ranges` cut at `length` with its bytes read from `target` now
// (through `buffer`, of journal_copy_room bytes), and the checksum; false when a read came up
// short or a write failed.
bool write_journal_file(FileHandle file, const char* name, FileHandle target, std::uint32_t length,
                        const ByteRange* ranges, std::size_t range_count, std::uint8_t* buffer);
// Reads the journal `file` through, checking its layout and its checksum, into `contents`
// (through `buffer`); returns how it went.
JournalReading read_journal(FileHandle file, JournalContents& contents, std::uint8_t* buffer);

} // namespace ptm
