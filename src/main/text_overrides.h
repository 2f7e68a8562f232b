// Replacing the built-in texts with the "TEXT" entries of the optional library PTMINSTL.RES.
#pragma once

#include <cstdint>

#include "reslib/resource_library.h"

namespace ptm {

constexpr const char* text_library_name = "PTMINSTL.RES";

// Applies every usable "TEXT" entry of PTMINSTL.RES to the message table, in file order, and
// closes the library again; a missing or invalid library changes nothing and shows nothing.
void load_text_overrides();

// Returns whether `header` is a "TEXT" entry that names a slot (id below 48) and carries no
// more bytes than a slot holds (42); the overrides pass every other entry over.
bool usable_text_entry(const EntryHeader& header);

// The visitor of the walk: an entry of type "TEXT" with an id below 48 and a length of at most
// 42 has its data read over the first bytes of that slot of the MessageTable `context` points
// to; every other entry is passed over. Always returns 1, so the walk goes on.
int apply_text_entry(const EntryHeader& header, LibraryHandle library, std::uint16_t index,
                     void* context);

} // namespace ptm
