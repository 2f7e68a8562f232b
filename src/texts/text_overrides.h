// Replacing the built-in texts with the entries of the optional library PTMINSTL.RES: "TEXT"
// entries for the slots, "FTXT" entries for the texts of the second half, which the viewer's
// own installer passes over as it passes over every type but "TEXT".
#pragma once

#include <array>
#include <cstdint>

#include "reslib/resource_library.h"
#include "texts/slot_table.h"

namespace ptm {

constexpr const char* text_library_name = "PTMINSTL.RES";
// The type of the entries that replace texts.
constexpr std::array<char, 4> text_entry_type = {'T', 'E', 'X', 'T'};
// The type of the entries that replace the texts of the second half, the id a text's number.
constexpr std::array<char, 4> fixed_text_entry_type = {'F', 'T', 'X', 'T'};

// Returns the type of the entry that replaces text `number`: "TEXT" for a slot, "FTXT" past them.
constexpr const std::array<char, 4>& entry_type_of(int number) {
  return is_fixed_text(number) ? fixed_text_entry_type : text_entry_type;
}

// What the overrides make of an entry.
enum class TextEntryVerdict : std::uint8_t {
  applied,  // a "TEXT" entry its slot takes, or an "FTXT" entry its text takes
  not_text, // another type, passed over
  no_slot,  // a "TEXT" entry whose id is 48 or more, or an "FTXT" entry whose id is no text
            // of the second half, passed over
  too_long, // a "TEXT" entry longer than a slot, or an "FTXT" entry longer than its text's
            // room and zero, passed over
};

// Applies every usable "TEXT" and "FTXT" entry of PTMINSTL.RES to the message table, in file
// order, and closes the library again; a missing or invalid library changes nothing and shows
// nothing.
void load_text_overrides();

// Returns what the overrides do with the entry `header`: apply a "TEXT" entry that names a
// slot (id below 48) and carries no more bytes than a slot holds (42), and an "FTXT" entry
// that names a text of the second half and carries no more bytes than its room and a zero;
// pass any other over.
TextEntryVerdict text_entry_verdict(const EntryHeader& header);
// Returns whether the overrides apply the entry `header`.
bool usable_text_entry(const EntryHeader& header);

// The visitor of the walk: an entry of type "TEXT" with an id below 48 and a length of at most
// 42 has its data read over the first bytes of that slot of the MessageTable `context` points
// to; a usable "FTXT" entry replaces its text whole, with its bytes up to the first zero, and
// changes nothing when its data is cut short or has no bytes; every other entry is passed over.
// Always returns 1, so the walk goes on.
int apply_text_entry(const EntryHeader& header, LibraryHandle library, std::uint16_t index,
                     void* context);

} // namespace ptm
