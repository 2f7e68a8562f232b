// Replacing the built-in texts with the "TEXT" entries of the optional library PTMINSTL.RES.
#pragma once

#include <array>
#include <cstdint>

#include "reslib/resource_library.h"

namespace ptm {

constexpr const char* text_library_name = "PTMINSTL.RES";
// The type of the entries that replace texts.
constexpr std::array<char, 4> text_entry_type = {'T', 'E', 'X', 'T'};

// What the overrides make of an entry.
enum class TextEntryVerdict : std::uint8_t {
  applied,  // a "TEXT" entry its slot takes
  not_text, // another type, passed over
  no_slot,  // a "TEXT" entry whose id is 48 or more, passed over
  too_long, // a "TEXT" entry longer than a slot, passed over
};

// Applies every usable "TEXT" entry of PTMINSTL.RES to the message table, in file order, and
// closes the library again; a missing or invalid library changes nothing and shows nothing.
void load_text_overrides();

// Returns what the overrides do with the entry `header`: apply a "TEXT" entry that names a
// slot (id below 48) and carries no more bytes than a slot holds (42), pass any other over.
TextEntryVerdict text_entry_verdict(const EntryHeader& header);
// Returns whether the overrides apply the entry `header`.
bool usable_text_entry(const EntryHeader& header);

// The visitor of the walk: an entry of type "TEXT" with an id below 48 and a length of at most
// 42 has its data read over the first bytes of that slot of the MessageTable `context` points
// to; every other entry is passed over. Always returns 1, so the walk goes on.
int apply_text_entry(const EntryHeader& header, LibraryHandle library, std::uint16_t index,
                     void* context);

} // namespace ptm
