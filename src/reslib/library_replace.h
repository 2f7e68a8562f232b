// Replacing entries of a library as one edit planned before its first write: the entries named
// are taken out and one entry is appended, leaving byte for byte what remove_entry_within (once
// for each, first to last, within the file's length when the edit began) and append_entry
// leave, but written front to back a piece at a time, each piece once and in one write, so that
// a journal can tell every piece of the file as before the edit or as after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rollback_view.h"
#include "reslib/library_format.h"

namespace ptm {

// One replacement, planned.
struct LibraryReplacement {
  LibraryHeader header;               // as read, with the count the edit leaves
  std::uint32_t file_end = 0;         // the file's length when the edit began
  std::uint32_t first_write = 0;      // the first byte of the tail the edit writes
  std::uint32_t appended_at = 0;      // where the new entry goes: the end of the entry area left
  std::uint32_t new_end = 0;          // the file's length after the edit
  const ByteRange* removed = nullptr; // the entries taken out: each one's start and full size
  std::size_t removed_count = 0;
  std::uint32_t removed_size = 0; // their full sizes together
  bool appends = false;           // an entry is appended
  EntryHeaderBytes appended_header{};
  const std::uint8_t* data = nullptr; // its data, `length` bytes
  std::uint16_t length = 0;
};

// Plans taking the `removed_count` entries `removed` (where each entry header starts and the
// entry's full size, first to last, all inside the entry area) out of `library`, a file of
// `file_end` bytes whose entry area ends at `area_end`, and appending the entry `type` (4 bytes;
// nullptr: none), `id` with `length` bytes of `data` behind what is left. Reads the header;
// false when it cannot be read, the entries do not lie one after another inside the area, or
// the count or the id cannot be taken. `removed` and `data` must outlive the plan.
bool plan_replacement(LibraryHandle library, std::uint32_t file_end, std::uint32_t area_end,
                      const ByteRange* removed, std::size_t removed_count, const char* type,
                      std::uint32_t id, std::uint16_t length, const void* data,
                      LibraryReplacement& plan);
// Fills `bytes` with the `count` bytes the planned edit leaves at `offset`, reading those it
// moves from `library`, which must hold no write of the edit at `offset` or behind it (the
// edit's own writes go front to back, and a byte comes from where it lay or from behind).
// False when a read fails or the range runs past the edit's end.
bool replacement_bytes(const LibraryReplacement& plan, LibraryHandle library, std::uint32_t offset,
                       std::uint8_t* bytes, std::uint32_t count);
// Makes the planned edit: writes the tail from its first byte to its new end a piece of the
// journal at a time, each piece in one write, front to back, syncs, then writes the header with
// the new count and syncs again. True when every write and sync succeeded.
bool write_replacement(const LibraryReplacement& plan, LibraryHandle library);

} // namespace ptm
