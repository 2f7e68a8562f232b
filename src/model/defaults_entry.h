// Typed values of the RUN TIME DEFAULTS screen: the rules by which an entry is stored in the
// block, shared by the screen's field and the command line.
#pragma once

#include <cstddef>
#include <string_view>

#include "config/config_block.h"
#include "model/defaults_items.h"

namespace ptm {

// The longest page delay the screen stores; a typed number above it is dropped.
constexpr int longest_page_delay = 254;

// The longest entry (48 characters), a closing backslash and the zero.
constexpr std::size_t entry_size = 50;

// Returns the most characters the field editor takes for the typed `item`.
int entry_limit(const DefaultsItem& item);
// Stores `typed`, an entry as the field editor leaves it for the typed `item` (at most
// entry_limit characters, longer ones cut there), by the item's rules: upper-casing, the
// closing backslash of a directory, the page delay's range. Returns false when the rules keep
// the old value (an empty entry where it is kept, a page delay outside 0 to 254).
bool store_entry(ConfigBlock& block, const DefaultsItem& item, std::string_view typed);

} // namespace ptm
