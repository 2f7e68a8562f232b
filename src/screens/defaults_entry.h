// Typed values of the RUN TIME DEFAULTS screen: the entry in the field editor and the rules by
// which an entry is stored in the block.
#pragma once

#include <string_view>

#include "config/config_block.h"
#include "screens/defaults_items.h"

namespace ptm {

// The longest page delay the screen stores; a typed number above it is dropped.
constexpr int longest_page_delay = 254;

// Edits the value of the typed `item` at the cursor, starting from its current value, and
// stores the entry by the item's rules; an entry the rules refuse leaves the field as it was.
void enter_typed_value(ConfigBlock& block, const DefaultsItem& item);
// Returns the most characters the field editor takes for the typed `item`.
int entry_limit(const DefaultsItem& item);
// Stores `typed`, an entry as the field editor leaves it for the typed `item` (at most
// entry_limit characters, longer ones cut there), by the item's rules: upper-casing, the
// closing backslash of a directory, the page delay's range. Returns false when the rules keep
// the old value (an empty entry where it is kept, a page delay outside 0 to 254).
bool store_entry(ConfigBlock& block, const DefaultsItem& item, std::string_view typed);

} // namespace ptm
