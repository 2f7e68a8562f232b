// The byte layout of the library header and the entry header, read and written with explicit
// little-endian helpers at named offsets, and the shared walk over the entries.
#pragma once

#include <array>
#include <cstdint>

#include "reslib/resource_library.h"

namespace ptm {

using LibraryHeaderBytes = std::array<std::uint8_t, library_header_size>;
using EntryHeaderBytes = std::array<std::uint8_t, entry_header_size>;

// Returns the header held by the 75 bytes `bytes`.
LibraryHeader decode_library_header(const LibraryHeaderBytes& bytes);
// Returns the 75 bytes that hold `header`.
LibraryHeaderBytes encode_library_header(const LibraryHeader& header);
// Returns the entry header held by the 10 bytes `bytes`.
EntryHeader decode_entry_header(const EntryHeaderBytes& bytes);
// Returns the 10 bytes that hold `header`.
EntryHeaderBytes encode_entry_header(const EntryHeader& header);
// Returns the header of a library that holds no entries: the signature, the uninterpreted bytes
// zero, the count 0.
LibraryHeader empty_library_header();
// True if the signature is exactly the eight bytes of a library.
bool signature_matches(const std::array<std::uint8_t, 8>& signature);
// True if the four type bytes of `entry` equal `type` byte for byte.
bool type_matches(const EntryHeader& entry, const char* type);

// What a walk does after deciding on one entry.
enum class WalkStep : std::uint8_t {
  pass,  // go on: the walk seeks by the entry's length from the current position
  moved, // go on: the decision has already put the position on the next entry header
  found, // end the walk with `found`; the position stays where the decision left it
  stop   // end the walk with `failed`
};
enum class WalkEnd : std::uint8_t { found, completed, failed };

// Decides on `entry` (its header just read, the position at its first data byte).
using EntryDecision = WalkStep (*)(const EntryHeader& entry, LibraryHandle library,
                                   std::uint16_t index, void* context);

// What a search by type and id looks for.
struct IdSearch {
  const char* type;
  std::uint32_t id;
};
// Takes the entry when its type and all 32 bits of its id match `context`, an IdSearch.
WalkStep decide_type_and_id(const EntryHeader& entry, LibraryHandle library, std::uint16_t index,
                            void* context);
// Passes over every entry, so a walk ends at the end of the entry area.
WalkStep decide_pass(const EntryHeader& entry, LibraryHandle library, std::uint16_t index,
                     void* context);
// Seeks to `position` from the start, also beyond the reach of one signed 32-bit offset; true if
// the position is now there.
bool seek_to(LibraryHandle library, std::uint64_t position);

// Reads the header into `header`, then each of its `count` entry headers into `entry` and lets
// `decide` act on it; returns how the walk ended (failed on a short read or a failed seek).
WalkEnd walk_entries(LibraryHandle library, LibraryHeader& header, EntryHeader& entry,
                     EntryDecision decide, void* context);

} // namespace ptm
