// Typed values of the RUN TIME DEFAULTS screen: the entry in the field editor and the rules by
// which an entry is stored in the block.
#pragma once

#include "config/config_block.h"
#include "screens/defaults_items.h"

namespace ptm {

// Edits the value of the typed `item` at the cursor, starting from its current value, and
// stores the entry by the item's rules; an entry the rules refuse leaves the field as it was.
void enter_typed_value(ConfigBlock& block, const DefaultsItem& item);

} // namespace ptm
